// A channel whose texture coordinates are a set of their own, baked from the
// matched parts: the same parts as the plain channel, carrying that set's
// coordinates (the matcher's work depends on positions alone).
#pragma once

#include "pipeline/pairing_step.h"
#include "pipeline/texture_bakes.h"

namespace pipeline {

// Gives bake the matched parts on its own coordinate set (bake.meshes) and
// the objects as loaded with that set (bake.objects, for the closest-surface
// step), and takes the set off its textures, which then need no coordinates
// of their own. Does nothing for a bake on the meshes' own coordinates.
void follow_matched_parts(TextureBake &bake, const std::vector<LoadedObject> &objects, const PairingPlan &pairing);

} // namespace pipeline
