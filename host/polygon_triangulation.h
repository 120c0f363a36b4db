// Cutting a planar polygon into triangles.
#pragma once

#include <array>
#include <vector>

namespace host {

// Appends to triangles the corner indices of n - 2 triangles (three indices
// each) that cover the polygon of n >= 3 corners, each with the polygon's
// winding. A convex or zero-area polygon gives the fan (0,1,2), (0,2,3), ...;
// a concave one is cut by ear clipping in the plane of its Newell normal, and
// what is left when no ear can be found (a self-intersecting outline) is fanned.
void triangulate_polygon(const std::vector<std::array<double, 3>> &corners, std::vector<int> &triangles);

} // namespace host
