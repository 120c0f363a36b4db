# The Python module (python/) and the Blender add-on (blender/), built when
# pybind11 and a Python 3 with its headers are found. Debian's blender runs
# the system Python 3, so the system interpreter is the one built for (and
# the one whose NumPy the tests use), not another one found first on PATH.
if(NOT DEFINED Python3_EXECUTABLE AND NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
if(Python3_FOUND)
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 2.6 CONFIG QUIET)
endif()
if(NOT Python3_FOUND OR NOT pybind11_FOUND)
  message(STATUS "Python module: not built (needs python3-dev and pybind11-dev; scripts/install-deps)")
  return()
endif()

# Where `cmake --install` puts the package, chosen when it installs (the
# prefix of `cmake --install --prefix` and of the Debian package is known only
# then): Debian's interpreter reads lib/python3/dist-packages under /usr (the
# Debian package) and lib/python3.X/dist-packages under /usr/local and other
# prefixes. OVELLINE_PYTHON_INSTALL_DIR, when set, is used instead.
set(OVELLINE_PYTHON_INSTALL_DIR "" CACHE STRING
  "Folder under the prefix for the ovelline Python package (empty: chosen by the prefix at install time)")
set(OVELLINE_PYTHON_VERSION_DIR lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)

add_subdirectory(python)
add_subdirectory(blender)
set(OVELLINE_PYTHON_BUILT ON)
