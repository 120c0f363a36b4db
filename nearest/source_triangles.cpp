/*
 * Flattens a mesh's polygon faces into two parallel lists, triangle corners and their texture
 * coordinates, where entry i of both describes the same triangle.
 */
#include "nearest/source_triangles.h"

#include "host/polygon_triangulation.h"

namespace nearest {

SourceTriangles source_triangles(const host::Mesh &mesh) {
    SourceTriangles source;
    // Mesh order is kept, so a corner's vertex number indexes this list unchanged.
    for (const auto &v : mesh.vertices)
        source.vertices.push_back({v[0], v[1], v[2]});
    std::vector<std::array<double, 3>> outline;
    std::vector<int> cut;
    for (const host::Face &face : mesh.faces) {
        if (face.corners.size() < 3)
            continue;
        outline.clear();
        for (const host::Corner &corner : face.corners)
            outline.push_back(source.vertices.at(corner.vertex));
        cut.clear();
        host::triangulate_polygon(outline, cut);
        // cut holds positions in face.corners, not vertex numbers; six entries make two triangles,
        // at i = 0 and 3. Comparing i + 2 avoids the wrap of size() - 2 on an empty cut.
        for (std::size_t i = 0; i + 2 < cut.size(); i += 3) {
            Triangle t;
            TextureCorners uv;
            for (int k = 0; k < 3; ++k) {
                const host::Corner &corner = face.corners[cut[i + k]];
                t[k] = static_cast<std::uint32_t>(corner.vertex);
                uv[k] = {corner.tx, corner.ty};
            }
            source.triangles.push_back(t);
            source.texture_corners.push_back(uv);
        }
    }
    return source;
}

} // namespace nearest
