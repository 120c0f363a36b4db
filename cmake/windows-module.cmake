# The Windows library Ovelline.p (included by plugin.cmake on WIN32).
#
# - Its export table is pinned by plugin/Ovelline.def: module name Ovelline.p,
#   exactly the three entry points, undecorated.
# - The host operations are imported from the module ac3d.exe through an
#   import library that dlltool makes from plugin/ac3d-imports.def.
# - libgcc and libstdc++ are linked in, so nothing but system DLLs is needed
#   beside the library.

set(OVELLINE_MODULE_DEF ${PROJECT_SOURCE_DIR}/plugin/Ovelline.def)
set(OVELLINE_HOST_IMPORTS_DEF ${PROJECT_SOURCE_DIR}/plugin/ac3d-imports.def)
set(OVELLINE_HOST_IMPORT_LIB ${PROJECT_BINARY_DIR}/libac3d_imports.a)

if(NOT OVELLINE_DLLTOOL)
  find_program(OVELLINE_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool dlltool REQUIRED)
endif()

add_custom_command(
  OUTPUT ${OVELLINE_HOST_IMPORT_LIB}
  COMMAND ${OVELLINE_DLLTOOL} --machine i386 --dllname ac3d.exe
          --input-def ${OVELLINE_HOST_IMPORTS_DEF} --output-lib ${OVELLINE_HOST_IMPORT_LIB}
  DEPENDS ${OVELLINE_HOST_IMPORTS_DEF}
  COMMENT "Import library for the host operations of ac3d.exe"
  VERBATIM)
add_custom_target(ovelline_host_import_lib DEPENDS ${OVELLINE_HOST_IMPORT_LIB})

add_dependencies(ovelline_module ovelline_host_import_lib)
target_link_libraries(ovelline_module PRIVATE ${OVELLINE_HOST_IMPORT_LIB})
target_link_options(ovelline_module PRIVATE
  ${OVELLINE_MODULE_DEF}
  -static-libgcc -static-libstdc++
  # Nothing beyond the .def file is exported, whatever the static
  # libraries mark for export.
  -Wl,--exclude-all-symbols
  -Wl,--no-undefined
  # Same sources, same bytes: no link time in the header.
  -Wl,--no-insert-timestamp)
set_target_properties(ovelline_module PROPERTIES
  LINK_DEPENDS "${OVELLINE_MODULE_DEF};${OVELLINE_HOST_IMPORT_LIB}")

option(OVELLINE_WINDOWS_TEST_HOST "Also build ac3d.exe, the Windows test host that loads Ovelline.p" OFF)
if(OVELLINE_WINDOWS_TEST_HOST)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-test-host.cmake)
endif()
