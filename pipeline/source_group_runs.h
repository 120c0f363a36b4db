// The plug-in's runs for destination faces that only some of the sources
// hold (several objects baked into one atlas): the plug-in draws every face
// of its destination from every selected source, so each set of sources
// that holds faces alike gets a run of its own, on a destination of just
// those faces, laid into the image of the run of all sources.
#pragma once

#include "host/host.h"
#include "matching/plugin_meshes.h"

#include <functional>
#include <string>
#include <vector>

namespace pipeline {

// For each group of meshes: selects copies of the group's meshes with the
// textures and transforms that the objects of chosen (sources, then the
// destination) have, the destination's with destination_texture and
// destination_transform (the texture before the run of all sources), and
// runs the command (run_command), which writes plugin_file. When the group's
// first source is not the bake's first, a white stand-in is selected first,
// so that the group's sources blend as they do after the first source of a
// run. Each run's pixels that are not left white are laid into image, in
// group order: copied where image is white, otherwise their departures from
// white added. False, with
// error, when a run baked nothing or gave an image of another shape.
bool bake_source_groups(const matching::PluginMeshes &meshes, const std::vector<HostObject *> &chosen,
                        int destination_texture, const host::TextureTransform &destination_transform,
                        bool texel_centers, const std::string &plugin_file, const std::function<bool()> &run_command,
                        host::Image &image, std::string &error);

} // namespace pipeline
