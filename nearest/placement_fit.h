// Chooses how to carry a destination into its source's frame when no face
// pairs, so that nothing exact says how the two lie: the candidate under
// which the destination lies nearest the source's surface.
#pragma once

#include "host/host.h"
#include "nearest/closest_point.h"

#include <vector>

namespace nearest {

// Each candidate holds one position per destination vertex. Returns the
// index of the one whose vertices (up to 2000 of them, evenly spread) have
// the smallest median distance to the source's surface; the first on a tie,
// and 0 when there is nothing to measure.
std::size_t nearest_fit(const host::Mesh &source, const std::vector<std::vector<Point>> &candidates);

} // namespace nearest
