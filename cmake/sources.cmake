# The source files of every library, listed by name (no globs: a file is
# built because it is named here). Both the main build and the Windows test
# host (windows-test-host.cmake) take their lists from here.
get_filename_component(OVELLINE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The plug-in: only the standard library and plugin/'s headers. The worker
# threads' two files each build on their own system only.
set(OVELLINE_PLUGIN_SOURCES
  plugin/entry_points.cpp
  plugin/plugin_allocation.cpp
  plugin/record_sizes.cpp
  plugin/worker_threads_posix.cpp
  plugin/worker_threads_win32.cpp
  bake/bake_in_bands.cpp
  bake/bake_selected.cpp
  bake/band_drawing.cpp
  bake/band_sources.cpp
  bake/texture_access.cpp
  bake/thread_setting.cpp
  bake/coverage_setting.cpp
  correspondence/bake_object.cpp
  correspondence/bake_surfaces.cpp
  correspondence/compare_surfaces.cpp
  correspondence/working_lists.cpp
  raster/draw_triangle.cpp
  raster/fill_triangle_half.cpp
  raster/render_passes.cpp
  raster/span_fill.cpp
  image/downsample_image.cpp
  image/write_tga.cpp)

# The host layer (allocation_limit.cpp is test support, built on its own).
set(OVELLINE_HOST_SOURCES
  host/commands.cpp
  host/concurrent_tasks.cpp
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

# Model and image files (png_writer.cpp deflates and png_reader.cpp inflates
# with zlib; the Windows test host has its own PNG writer and reads PNGs
# through stb_image alone).
set(OVELLINE_FORMATS_SOURCES
  formats/ac_reader.cpp
  formats/ac_writer.cpp
  formats/exif_orientation.cpp
  formats/file_identity.cpp
  formats/file_support.cpp
  formats/file_writer.cpp
  formats/gltf_empty_objects.cpp
  formats/gltf_library.cpp
  formats/gltf_material_textures.cpp
  formats/gltf_new_model.cpp
  formats/gltf_nesting_check.cpp
  formats/gltf_objects.cpp
  formats/gltf_reader.cpp
  formats/gltf_unused_images.cpp
  formats/gltf_version_check.cpp
  formats/gltf_writer.cpp
  formats/image_file.cpp
  formats/image_size_check.cpp
  formats/jpeg_table_check.cpp
  formats/jpeg_writer.cpp
  formats/model_file.cpp
  formats/mtl_texture_options.cpp
  formats/number_text.cpp
  formats/obj_reader.cpp
  formats/obj_scanner.cpp
  formats/obj_writer.cpp
  formats/png_reader.cpp
  formats/png_writer.cpp
  formats/targa_writer.cpp
  formats/temporary_files.cpp
  formats/text_encoding.cpp)

set(OVELLINE_MATCHING_SOURCES
  matching/face_matching.cpp
  matching/match_report.cpp
  matching/mesh_match.cpp
  matching/placement.cpp
  matching/pose_choice.cpp
  matching/plugin_meshes.cpp
  matching/position_index.cpp
  matching/rotation_fit.cpp
  matching/shift_search.cpp
  matching/sorted_pairing.cpp
  matching/source_faces.cpp
  matching/tolerance_positions.cpp)

# Closest-surface painting, on Embree (built when Embree is found).
set(OVELLINE_NEAREST_SOURCES
  nearest/closest_point.cpp
  nearest/face_painting.cpp
  nearest/painted_coverage.cpp
  nearest/placement_fit.cpp
  nearest/sample_grid.cpp
  nearest/source_triangles.cpp
  nearest/surface_index.cpp
  nearest/texture_sampling.cpp)

set(OVELLINE_FINISHING_SOURCES
  finishing/bake_summary.cpp
  finishing/edge_padding.cpp
  finishing/face_partners.cpp
  finishing/island_pixels.cpp
  finishing/normal_map_frames.cpp
  finishing/output_conversion.cpp
  finishing/report.cpp
  finishing/report_canvas.cpp
  finishing/report_font.cpp
  finishing/seam_padding.cpp
  finishing/transparent_gutter.cpp)

# Before the plug-in's run: texel centring and source filtering.
set(OVELLINE_PREPARING_SOURCES
  preparing/render_sample_centring.cpp
  preparing/source_upsampling.cpp)

# The bake's steps in order, hosting the plug-in; the module loader is the one
# of the system built for (plugin_module.cpp or plugin_module_windows.cpp).
set(OVELLINE_PIPELINE_SOURCES
  pipeline/all_objects.cpp
  pipeline/bake_extras.cpp
  pipeline/bake_options.cpp
  pipeline/bake_run.cpp
  pipeline/closest_surface_step.cpp
  pipeline/coordinate_set_parts.cpp
  pipeline/input_loading.cpp
  pipeline/library_bake.cpp
  pipeline/memory_meshes.cpp
  pipeline/model_saving.cpp
  pipeline/normal_map_step.cpp
  pipeline/output_memory.cpp
  pipeline/output_paths.cpp
  pipeline/padding_step.cpp
  pipeline/pairing_step.cpp
  pipeline/peak_memory.cpp
  pipeline/phase_clock.cpp
  pipeline/plugin_location.cpp
  pipeline/plugin_output.cpp
  pipeline/plugin_threads.cpp
  pipeline/report_file.cpp
  pipeline/run_plan.cpp
  pipeline/run_textures.cpp
  pipeline/source_group_runs.cpp
  pipeline/summary_json.cpp
  pipeline/summary_record.cpp
  pipeline/texture_bakes.cpp
  pipeline/transparent_gutter.cpp
  pipeline/udim_tiles.cpp
  pipeline/unmatched_painting.cpp)
if(WIN32)
  list(APPEND OVELLINE_PIPELINE_SOURCES pipeline/plugin_module_windows.cpp)
else()
  list(APPEND OVELLINE_PIPELINE_SOURCES pipeline/plugin_module.cpp)
endif()

# The `ovelline` command but main().
set(OVELLINE_CLI_SOURCES
  cli/bake_job.cpp
  cli/batch_command.cpp
  cli/batch_list.cpp
  cli/child_process.cpp
  cli/child_process_windows.cpp
  cli/command_line.cpp
  cli/interrupt_cleanup.cpp
  cli/man_page.cpp
  cli/option_table.cpp
  cli/progress_display.cpp
  cli/usage_text.cpp)

foreach(list PLUGIN HOST FORMATS MATCHING NEAREST FINISHING PREPARING PIPELINE CLI)
  list(TRANSFORM OVELLINE_${list}_SOURCES PREPEND ${OVELLINE_ROOT}/)
endforeach()
