// What the command says about a pairing.
#pragma once

#include "matching/mesh_match.h"

#include <string>

namespace matching {

// "paired 3712 of 3732 faces of dst.obj with src.obj after turning it
// (x, z, -y) and scaling it by 0.01; 20 faces have no partner and stay
// unpainted", or "paired all 12 faces ..." when none is left.
// With painted_by_closest_surface the faces left "are painted from the
// closest surface" instead.
std::string match_summary(const MeshMatch &match, std::size_t destination_faces, const std::string &destination,
                          const std::string &source, bool painted_by_closest_surface = false);

} // namespace matching
