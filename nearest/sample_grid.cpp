/*
 * Cuts the chosen faces into triangles that hold each corner twice, in output pixels and in the
 * source's frame, so that weights found in the image also give the point in space.
 */
#include "nearest/sample_grid.h"

#include "host/polygon_triangulation.h"

namespace nearest {

std::vector<DestinationTriangle> destination_triangles(const host::Mesh &mesh, const std::vector<Point> &positions,
                                                       const std::vector<std::uint8_t> &faces, int width, int height) {
    std::vector<DestinationTriangle> triangles;
    std::vector<std::array<double, 3>> outline;
    std::vector<int> cut;
    for (std::size_t f = 0; f < mesh.faces.size() && f < faces.size(); ++f) {
        const std::vector<host::Corner> &corners = mesh.faces[f].corners;
        if (!faces[f] || corners.size() < 3)
            continue;
        outline.clear();
        for (const host::Corner &corner : corners) {
            const auto &v = mesh.vertices.at(corner.vertex);
            // The cut follows the mesh's own vertices, not the carried positions, so it is the
            // same for every placement.
            outline.push_back({v[0], v[1], v[2]});
        }
        cut.clear();
        host::triangulate_polygon(outline, cut);
        // cut holds three indices into corners per triangle.
        for (std::size_t i = 0; i + 2 < cut.size(); i += 3) {
            DestinationTriangle t;
            t.face = static_cast<std::uint32_t>(f);
            for (int k = 0; k < 3; ++k) {
                const host::Corner &corner = corners[cut[i + k]];
                t.pixel[k] = {static_cast<double>(corner.tx) * width, static_cast<double>(corner.ty) * height};
                t.position[k] = positions.at(corner.vertex);
            }
            const auto &p = t.pixel;
            // Twice the signed area; both signs are kept, as a layout may be mirrored, while zero
            // and non-finite areas are dropped.
            const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
            if (area != 0 && std::isfinite(area))
                triangles.push_back(t);
        }
    }
    return triangles;
}

} // namespace nearest
