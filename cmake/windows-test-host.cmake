# The Windows test host ac3d.exe (included by windows-module.cmake when
# OVELLINE_WINDOWS_TEST_HOST is on): the host layer, the model and image
# files and the `ovelline` command, built for the target so that Ovelline.p
# can be loaded and run under a Windows loader. Not something to ship.
#
# Its file must be named ac3d.exe: the library's imports name that module and
# bind to the running program. It exports exactly the host operations of
# plugin/ac3d-imports.def, the same list the library's import library is made
# from.

# The packaged header-only libraries live in /usr/include beside the host's
# C library headers, which must not reach the cross compiler: only the needed
# headers are linked into a folder of their own.
set(OVELLINE_WINDOWS_THIRD_PARTY ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${OVELLINE_WINDOWS_THIRD_PARTY})
foreach(header tiny_obj_loader.h tiny_gltf.h nlohmann stb)
  find_path(found_${header} ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT found_${header})
    message(FATAL_ERROR "${header} not found in /usr/include: install the Debian packages "
                        "libtinyobjloader-dev libtinygltf-dev nlohmann-json3-dev libstb-dev")
  endif()
  file(CREATE_LINK ${found_${header}}/${header} ${OVELLINE_WINDOWS_THIRD_PARTY}/${header} SYMBOLIC)
endforeach()

# The lists of cmake/sources.cmake (with the Windows module loader);
# tinyobjloader's one source file, which Debian packages only as a Linux
# library; a PNG writer on stb_image_write in place of the zlib one, PNG
# reading through stb_image alone; and no EXIF reader.
set(OVELLINE_WINDOWS_HOST_SOURCES
  ${OVELLINE_HOST_SOURCES} ${OVELLINE_FORMATS_SOURCES} ${OVELLINE_MATCHING_SOURCES}
  ${OVELLINE_FINISHING_SOURCES} ${OVELLINE_PREPARING_SOURCES} ${OVELLINE_PIPELINE_SOURCES} ${OVELLINE_CLI_SOURCES}
  ${PROJECT_SOURCE_DIR}/tests/windows/tinyobjloader_library.cpp
  ${PROJECT_SOURCE_DIR}/tests/windows/png_writer_stb.cpp
  ${PROJECT_SOURCE_DIR}/tests/windows/png_reader_stb_only.cpp)
list(REMOVE_ITEM OVELLINE_WINDOWS_HOST_SOURCES ${PROJECT_SOURCE_DIR}/formats/png_writer.cpp
  ${PROJECT_SOURCE_DIR}/formats/png_reader.cpp)
# libexif is packaged for Linux only: the test host reads no EXIF orientation
# (its cases' textures are Targa and PNG files, which have none).
list(REMOVE_ITEM OVELLINE_WINDOWS_HOST_SOURCES ${PROJECT_SOURCE_DIR}/formats/exif_orientation.cpp)
list(APPEND OVELLINE_WINDOWS_HOST_SOURCES ${PROJECT_SOURCE_DIR}/tests/windows/exif_orientation_unread.cpp)

# Built once, for the test host and the programs that write its tests' inputs.
add_library(ovelline_windows_host_objects OBJECT ${OVELLINE_WINDOWS_HOST_SOURCES})
target_include_directories(ovelline_windows_host_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(ovelline_windows_host_objects PRIVATE OVELLINE_VERSION="${PROJECT_VERSION}")
target_include_directories(ovelline_windows_host_objects SYSTEM PUBLIC
  ${OVELLINE_WINDOWS_THIRD_PARTY} ${OVELLINE_WINDOWS_THIRD_PARTY}/stb)

add_executable(ovelline_windows_host ${PROJECT_SOURCE_DIR}/cli/main.cpp $<TARGET_OBJECTS:ovelline_windows_host_objects>)
set_target_properties(ovelline_windows_host PROPERTIES OUTPUT_NAME ac3d SUFFIX ".exe")
target_include_directories(ovelline_windows_host PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(ovelline_windows_host PRIVATE OVELLINE_VERSION="${PROJECT_VERSION}")
target_link_options(ovelline_windows_host PRIVATE
  ${OVELLINE_HOST_IMPORTS_DEF}
  -static)
set_target_properties(ovelline_windows_host PROPERTIES LINK_DEPENDS ${OVELLINE_HOST_IMPORTS_DEF})
# The library is found next to the executable, as the command does by default.
add_dependencies(ovelline_windows_host ovelline_module)

# The Windows cases, run by CTest through the emulator (cmake/mingw-i686.cmake).
enable_testing()
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${PROJECT_BINARY_DIR}/tests/windows)
