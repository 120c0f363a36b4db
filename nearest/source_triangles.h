// A source mesh as triangles for the surface index, with the texture
// coordinates of their corners.
#pragma once

#include "host/host.h"
#include "nearest/surface_index.h"

#include <array>
#include <vector>

namespace nearest {

using TextureCorners = std::array<std::array<double, 2>, 3>;

struct SourceTriangles {
    std::vector<Point> vertices;
    std::vector<Triangle> triangles;
    std::vector<TextureCorners> texture_corners;
};

// Every face of mesh cut into triangles as the host cuts polygons; faces of
// fewer than three corners are left out.
SourceTriangles source_triangles(const host::Mesh &mesh);

} // namespace nearest
