# The plug-in: one set of objects, built as the loadable module Ovelline.p and
# as a static library that tests link directly with the host layer.
file(GLOB OVELLINE_PLUGIN_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/plugin/*.cpp
  ${PROJECT_SOURCE_DIR}/bake/*.cpp
  ${PROJECT_SOURCE_DIR}/correspondence/*.cpp
  ${PROJECT_SOURCE_DIR}/raster/*.cpp
  ${PROJECT_SOURCE_DIR}/image/*.cpp)

add_library(ovelline_plugin_objects OBJECT ${OVELLINE_PLUGIN_SOURCES})
target_include_directories(ovelline_plugin_objects PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(ovelline_plugin_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# The plug-in uses no exceptions and no run-time type information.
target_compile_options(ovelline_plugin_objects PRIVATE -fno-exceptions -fno-rtti)

add_library(ovelline_plugin_static STATIC $<TARGET_OBJECTS:ovelline_plugin_objects>)
target_include_directories(ovelline_plugin_static PUBLIC ${PROJECT_SOURCE_DIR})

# The banded bake's workers: POSIX threads, or Win32 threads from KERNEL32.
if(NOT WIN32)
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads REQUIRED)
  target_link_libraries(ovelline_plugin_static PUBLIC Threads::Threads)
endif()

add_library(ovelline_module MODULE $<TARGET_OBJECTS:ovelline_plugin_objects>)
set_target_properties(ovelline_module PROPERTIES OUTPUT_NAME Ovelline PREFIX "" SUFFIX ".p")
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-module.cmake)
else()
  # Exactly the three entry points are exported; host operations stay
  # undefined and bind to the loading program.
  target_link_libraries(ovelline_module PRIVATE Threads::Threads)
  target_link_options(ovelline_module PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/exports.map)
  set_target_properties(ovelline_module PROPERTIES
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/exports.map)
endif()
