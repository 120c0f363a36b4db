// The normal-map step of a bake: the baked image corrected in memory.
#pragma once

#include "host/host.h"
#include "pipeline/texture_bakes.h"

#include <ostream>
#include <string>
#include <vector>

namespace pipeline {

// Re-expresses the normals of the baked image (padded or not) in the
// destination's texture frames, from the objects as they were baked
// (chosen: sources, then the destination). padded: gutters hold normals
// too. Faces without a partner of their shape are named on err.
void correct_normal_map(const TextureBake &bake, host::Image &image, const std::vector<HostObject *> &chosen,
                        bool padded, std::ostream &err);

} // namespace pipeline
