# The archive for AC3D users on Windows, ovelline-VERSION-win32.zip:
#   Ovelline.p     the plug-in
#   README.txt     where to put it and how to turn on the banded bake
#   LICENSE.txt
# (`cpack -G ZIP` in the Windows build folder; scripts/windows-check makes it.)
# The text files get Windows line ends, for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt.in ${PROJECT_BINARY_DIR}/archive/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/archive/LICENSE.txt
  COPYONLY)
file(READ ${PROJECT_BINARY_DIR}/archive/LICENSE.txt licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/archive/LICENSE.txt "${licence}")

install(TARGETS ovelline_module LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/archive/README.txt ${PROJECT_BINARY_DIR}/archive/LICENSE.txt DESTINATION .)

set(CPACK_PACKAGE_NAME ovelline)
set(CPACK_PACKAGE_VENDOR "Ovelline developers")
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ovelline-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
