# CPack: the Debian package ovelline_VERSION_amd64.deb, from the install rules
# of install.cmake (`cpack -G DEB` in the build folder; scripts/package builds,
# checks, installs and removes it).
#
# Its dependencies are read from the shared libraries the command links
# (dpkg-shlibdeps). A Debian package also carries a changelog and the
# licence as /usr/share/doc/ovelline/copyright; the changelog and the lintian
# overrides go only into the package (component "debian", left out of a plain
# `cmake --install`).
set(OVELLINE_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${OVELLINE_DEBIAN_CHANGELOG} @ONLY)
add_custom_command(
  OUTPUT ${OVELLINE_DEBIAN_CHANGELOG}.gz
  COMMAND gzip -9 -n -c ${OVELLINE_DEBIAN_CHANGELOG} > ${OVELLINE_DEBIAN_CHANGELOG}.gz
  DEPENDS ${OVELLINE_DEBIAN_CHANGELOG}
  VERBATIM)
add_custom_target(ovelline_debian_changelog ALL DEPENDS ${OVELLINE_DEBIAN_CHANGELOG}.gz)
install(FILES ${OVELLINE_DEBIAN_CHANGELOG}.gz DESTINATION ${OVELLINE_DOC_DIR}
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ovelline
  COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME ovelline)
set(CPACK_PACKAGE_VENDOR "Ovelline developers")
set(CPACK_PACKAGE_CONTACT "Ovelline developers <ovelline@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bakes a painted texture from one UV layout of a mesh onto another")
set(CPACK_PACKAGE_DESCRIPTION
  "Ovelline carries a painted texture from one UV layout of a mesh to another\nUV layout of the same mesh, pairing their faces by geometry alone. This\npackage holds the ovelline command, which bakes model files (.ac, .obj,\nglTF) and images (PNG, JPEG, TGA, BMP) into a Targa file, and the plug-in\nlibrary it runs, built for Linux.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ovelline)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module is built for this interpreter's version and uses NumPy
# (neither is a shared library it links); the Blender add-on needs Blender.
if(OVELLINE_PYTHON_BUILT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999), python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS blender)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
    "\nIt also holds the Python 3 module ovelline, which bakes files or NumPy\narrays in memory, and an add-on for Blender (in /usr/share/ovelline/blender).")
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
