# What `cmake --install` (and the packages made from it) puts under the prefix:
#   bin/ovelline
#   lib/ovelline/Ovelline.p          found by the command relative to bin/
#   share/man/man1/ovelline.1.gz     written from the --help text
#   share/doc/ovelline/              README, licence, the bundled example
#   share/bash-completion/completions/ovelline
# The plug-in's folder is lib/ovelline on every system (not a multiarch
# libdir): the command finds it as ../lib/ovelline from its own folder.
include(GNUInstallDirs)

set(OVELLINE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ovelline)

install(TARGETS ovelline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ovelline_module LIBRARY DESTINATION lib/ovelline)
install(FILES ${PROJECT_BINARY_DIR}/ovelline.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cli/ovelline-completion.bash
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ovelline)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${OVELLINE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${OVELLINE_DOC_DIR} RENAME copyright)
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_a.ac
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_a.mtl
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_a.obj
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_b.ac
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_b.mtl
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_b.obj
  ${PROJECT_SOURCE_DIR}/examples/cube_layout_b_baked.tga
  ${PROJECT_SOURCE_DIR}/examples/cube_painted.png
  DESTINATION ${OVELLINE_DOC_DIR}/examples)

# `cmake --build BUILD --target uninstall` removes what the last install wrote.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the files of install_manifest.txt")

# The library of the public API, its header and its CMake package:
#   lib/ovelline/libovelline.so (beside the plug-in it hosts),
#   include/ovelline/ovelline.h,
#   lib/cmake/ovelline/ (find_package(ovelline) -> ovelline::ovelline)
if(TARGET ovelline_library)
  include(CMakePackageConfigHelpers)
  install(TARGETS ovelline_library EXPORT ovelline-targets
    LIBRARY DESTINATION lib/ovelline
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/ovelline/ovelline.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ovelline)
  set(OVELLINE_PACKAGE_DIR lib/cmake/ovelline)
  install(EXPORT ovelline-targets NAMESPACE ovelline:: DESTINATION ${OVELLINE_PACKAGE_DIR})
  file(WRITE ${PROJECT_BINARY_DIR}/ovelline-config.cmake
    "include(\${CMAKE_CURRENT_LIST_DIR}/ovelline-targets.cmake)\n")
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/ovelline-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/ovelline-config.cmake ${PROJECT_BINARY_DIR}/ovelline-config-version.cmake
    DESTINATION ${OVELLINE_PACKAGE_DIR})
endif()
