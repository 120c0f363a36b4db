# Cross build for 32-bit Windows with Debian's mingw-w64 (win32 thread model):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(OVELLINE_MINGW_PREFIX i686-w64-mingw32)
# The -win32 variants use native Windows threads, so nothing needs
# libwinpthread-1.dll at run time.
find_program(CMAKE_C_COMPILER NAMES ${OVELLINE_MINGW_PREFIX}-gcc-win32 ${OVELLINE_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${OVELLINE_MINGW_PREFIX}-g++-win32 ${OVELLINE_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${OVELLINE_MINGW_PREFIX}-windres)
find_program(OVELLINE_DLLTOOL NAMES ${OVELLINE_MINGW_PREFIX}-dlltool REQUIRED)

# x87 arithmetic keeps extra precision in registers and would give other
# bytes than the 64-bit Linux build; SSE2 rounds every operation to its type.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

set(CMAKE_FIND_ROOT_PATH /usr/${OVELLINE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the Windows programs under wine (the test host's cases, see
# tests/windows/).
find_program(OVELLINE_WINE NAMES wine)
if(OVELLINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OVELLINE_WINE})
endif()
