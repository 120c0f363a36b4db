// What the command says about a pairing.
#pragma once

#include "matching/mesh_match.h"

#include <string>
#include <vector>

namespace matching {

// "paired 3712 of 3732 faces of dst.obj with src.obj after turning it
// (x, z, -y) and scaling it by 0.01; 20 faces have no partner and stay
// unpainted", or "paired all 12 faces ..." when none is left.
// With painted_by_closest_surface the faces left "are painted from the
// closest surface" instead.
std::string match_summary(const MeshMatch &match, std::size_t destination_faces, const std::string &destination,
                          const std::string &source, bool painted_by_closest_surface = false);

// The placement as --pose writes it: "as-loaded", "x,z,-y", "x,z,-y*0.01"
// (a shift is not written).
std::string pose_argument(const Placement &placement);

// "as loaded", "turned (x, z, -y)", "mirrored (-x, y, z)", with " and
// scaled by 0.01" when scaled.
std::string pose_words(const Placement &placement);

// What must be said even with --quiet: a pose that nothing told apart from
// others, and a mirror image taken. Each line starts "warning: ".
std::vector<std::string> pose_warnings(const MeshMatch &match, const std::string &destination,
                                       const std::string &source);

} // namespace matching
