# The source files of every library, listed by name (no globs: a file is
# built because it is named here). Both the main build and the Windows test
# host (windows-test-host.cmake) take their lists from here.
set(OVELLINE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# The plug-in: only the standard library and plugin/'s headers.
set(OVELLINE_PLUGIN_SOURCES
  plugin/entry_points.cpp
  plugin/record_sizes.cpp
  bake/bake_selected.cpp
  bake/texture_access.cpp
  correspondence/bake_object.cpp
  correspondence/bake_surfaces.cpp
  correspondence/compare_surfaces.cpp
  correspondence/working_lists.cpp
  raster/draw_triangle.cpp
  raster/fill_triangle_half.cpp
  raster/render_passes.cpp
  image/downsample_image.cpp
  image/write_tga.cpp)

# The host layer (allocation_limit.cpp is test support, built on its own).
set(OVELLINE_HOST_SOURCES
  host/commands.cpp
  host/events.cpp
  host/list_sort.cpp
  host/lists.cpp
  host/messages.cpp
  host/polygon_triangulation.cpp
  host/records.cpp
  host/scene.cpp
  host/surfaces.cpp
  host/targa_reader.cpp
  host/textures.cpp
  host/triangulation.cpp)

set(OVELLINE_FORMATS_SOURCES
  formats/ac_reader.cpp
  formats/ac_writer.cpp
  formats/file_support.cpp
  formats/gltf_library.cpp
  formats/gltf_nesting_check.cpp
  formats/gltf_reader.cpp
  formats/image_file.cpp
  formats/image_size_check.cpp
  formats/jpeg_table_check.cpp
  formats/model_file.cpp
  formats/number_text.cpp
  formats/obj_reader.cpp
  formats/obj_writer.cpp)

set(OVELLINE_MATCHING_SOURCES
  matching/face_matching.cpp
  matching/match_report.cpp
  matching/mesh_match.cpp
  matching/placement.cpp
  matching/plugin_meshes.cpp
  matching/position_index.cpp
  matching/sorted_pairing.cpp
  matching/source_faces.cpp)

set(OVELLINE_FINISHING_SOURCES
  finishing/bake_summary.cpp
  finishing/report.cpp
  finishing/report_canvas.cpp
  finishing/report_font.cpp)

# The `ovelline` command but main(); the module loader is the one of the
# system built for (plugin_module.cpp or plugin_module_windows.cpp).
set(OVELLINE_CLI_SOURCES
  cli/bake_command.cpp
  cli/bake_extras.cpp
  cli/batch_command.cpp
  cli/batch_list.cpp
  cli/child_process.cpp
  cli/child_process_windows.cpp
  cli/command_line.cpp
  cli/edge_padding.cpp
  cli/input_loading.cpp
  cli/man_page.cpp
  cli/output_paths.cpp
  cli/peak_memory.cpp
  cli/phase_clock.cpp
  cli/plugin_location.cpp
  cli/progress_display.cpp
  cli/report_file.cpp
  cli/summary_json.cpp
  cli/summary_record.cpp
  cli/pairing_step.cpp
  cli/targa_replacement.cpp
  cli/usage_text.cpp)
if(WIN32)
  list(APPEND OVELLINE_CLI_SOURCES cli/plugin_module_windows.cpp)
else()
  list(APPEND OVELLINE_CLI_SOURCES cli/plugin_module.cpp)
endif()

foreach(list PLUGIN HOST FORMATS MATCHING FINISHING CLI)
  list(TRANSFORM OVELLINE_${list}_SOURCES PREPEND ${OVELLINE_ROOT}/)
endforeach()
