// The normal-map step of a bake: the plug-in's file corrected in place.
#pragma once

#include "host/host.h"
#include "pipeline/texture_bakes.h"

#include <ostream>
#include <string>
#include <vector>

namespace pipeline {

// Re-expresses the normals of the baked file (a Targa file, padded or not)
// in the destination's texture frames, from the objects as they were baked
// (chosen: sources, then the destination). padded: gutters hold normals
// too. False, with the message on err, when the file cannot be read or
// written; the file is then as it was.
bool correct_normal_map_file(const TextureBake &bake, const std::string &baked_file,
                             const std::vector<HostObject *> &chosen, bool padded, std::ostream &err);

} // namespace pipeline
