// Foresees how the plug-in will pair a source's surfaces with the
// destination's, so that a mismatch is reported before baking rather than
// discovered in the baked texture.
//
// The plug-in pairs surfaces by their position after sorting both meshes by
// geometry (each centred on its bounding-box centre and snapped to 0.0001).
// This repeats that centring, snapping and geometric sort on the host side,
// with the plug-in's own rules (plugin/geometry_rules.h).
#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace matching {

struct PairingReport {
    std::size_t destination_surfaces = 0;
    std::size_t source_surfaces = 0;
    // Sorted positions (below both counts) whose surfaces differ in corner
    // count or in any snapped corner position.
    std::size_t unmatched = 0;
};

PairingReport check_surface_pairing(const host::Mesh &destination, const host::Mesh &source);

// The warnings a user should see for this report (none when it pairs cleanly).
std::vector<std::string> pairing_warnings(const PairingReport &report, const std::string &destination_label,
                                          const std::string &source_label);

} // namespace matching
