#include "finishing/face_partners.h"

#include "plugin/geometry_rules.h"

#include <algorithm>
#include <array>
#include <map>

namespace finishing {
namespace {

using FaceKey = std::vector<float>;

std::array<float, 3> centre_of(const host::Mesh &mesh) {
    if (mesh.vertices.empty())
        return {0, 0, 0};
    std::array<float, 3> low = mesh.vertices.front(), high = low;
    for (const auto &v : mesh.vertices)
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], v[i]);
            high[i] = std::max(high[i], v[i]);
        }
    return {box_centre(low[0], high[0]), box_centre(low[1], high[1]), box_centre(low[2], high[2])};
}

bool face_key(const host::Mesh &mesh, const host::Face &face, const std::array<float, 3> &centre, FaceKey &key) {
    key.clear();
    for (const host::Corner &corner : face.corners) {
        if (corner.vertex < 0 || static_cast<std::size_t>(corner.vertex) >= mesh.vertices.size())
            return false;
        const auto &v = mesh.vertices[static_cast<std::size_t>(corner.vertex)];
        for (int i = 0; i < 3; ++i)
            key.push_back(snap_coordinate(v[i], centre[i]));
    }
    return true;
}

} // namespace

std::vector<long> face_partners(const host::Mesh &destination, const host::Mesh &source) {
    std::map<FaceKey, long> shapes;
    FaceKey key;
    const std::array<float, 3> source_centre = centre_of(source);
    for (std::size_t f = 0; f < source.faces.size(); ++f)
        if (face_key(source, source.faces[f], source_centre, key))
            shapes[key] = static_cast<long>(f);
    std::vector<long> partners(destination.faces.size(), -1);
    const std::array<float, 3> centre = centre_of(destination);
    for (std::size_t f = 0; f < destination.faces.size(); ++f) {
        if (!face_key(destination, destination.faces[f], centre, key))
            continue;
        auto found = shapes.find(key);
        if (found != shapes.end())
            partners[f] = found->second;
    }
    return partners;
}

} // namespace finishing
