/*
 * Checks whether two meshes have the same surfaces once both are put in sorted order, and words
 * the result as warnings. Each face becomes a key of its corner positions, taken relative to the
 * mesh's bounding-box centre and snapped to a grid of 0.0001. Both key lists are sorted and
 * compared index by index, so a source that is merely moved as a whole can still match.
 * pairing_warnings needs only the counts in the report, not the meshes.
 */
#include "cli/surface_pairing_check.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cli {
namespace {

using Position = std::array<float, 3>;
// The snapped corner positions of one surface, each stored as (y, x, z): the
// order in which the plug-in compares coordinates.
using SurfaceKey = std::vector<Position>;

// Bounding-box centre in the plug-in's arithmetic: computed in double, stored as float.
Position bounding_box_centre(const host::Mesh &mesh) {
    // front() below needs at least one vertex.
    if (mesh.vertices.empty())
        return {0.0f, 0.0f, 0.0f};
    Position low = mesh.vertices.front();
    Position high = low;
    for (const auto &vertex : mesh.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            if (vertex[axis] > high[axis])
                high[axis] = vertex[axis];
            if (vertex[axis] < low[axis])
                low[axis] = vertex[axis];
        }
    }
    Position centre{};
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = static_cast<float>((static_cast<double>(high[axis]) - low[axis]) * 0.5 + low[axis]);
    return centre;
}

float snap(float value, float centre) {
    // Adding 0.5 before floor rounds to the nearest step: an offset of 0.12346 becomes 1234.6,
    // then 1235, and is stored as about 0.1235. The factor is the float 0.0001f widened to double;
    // a double 0.0001 could change the last bit of the results.
    const double steps = std::floor((static_cast<double>(value) - centre) * 10000.0 + 0.5);
    return static_cast<float>(steps * static_cast<double>(0.0001f));
}

std::vector<SurfaceKey> sorted_surface_keys(const host::Mesh &mesh) {
    const Position centre = bounding_box_centre(mesh);
    std::vector<SurfaceKey> keys;
    keys.reserve(mesh.faces.size());
    for (const host::Face &face : mesh.faces) {
        SurfaceKey key;
        key.reserve(face.corners.size());
        for (const host::Corner &corner : face.corners) {
            // at() throws for an index outside the mesh; a negative index turns into a huge
            // unsigned one and throws too.
            const Position &vertex = mesh.vertices.at(static_cast<std::size_t>(corner.vertex));
            key.push_back({snap(vertex[1], centre[1]), snap(vertex[0], centre[0]), snap(vertex[2], centre[2])});
        }
        keys.push_back(std::move(key));
    }
    // Faces with fewer corners come first, so triangles precede quads; equal counts compare corner
    // by corner. The corners keep the face's own order, so two faces with the same corners but a
    // different first corner have different keys.
    std::sort(keys.begin(), keys.end(), [](const SurfaceKey &a, const SurfaceKey &b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
    return keys;
}

} // namespace

PairingReport check_surface_pairing(const host::Mesh &destination, const host::Mesh &source) {
    const auto destination_keys = sorted_surface_keys(destination);
    const auto source_keys = sorted_surface_keys(source);
    PairingReport report;
    report.destination_surfaces = destination_keys.size();
    report.source_surfaces = source_keys.size();
    // Only the shared length is compared, and nothing realigns the lists after a difference:
    // sorted keys A, B, C against A, C give common 2 and unmatched 1, because B meets C.
    const std::size_t common = std::min(destination_keys.size(), source_keys.size());
    for (std::size_t i = 0; i < common; ++i)
        if (destination_keys[i] != source_keys[i])
            ++report.unmatched;
    return report;
}

std::vector<std::string> pairing_warnings(const PairingReport &report, const std::string &destination_label,
                                          const std::string &source_label) {
    std::vector<std::string> warnings;
    // The count difference is reported apart from unmatched, which covers only the shared length;
    // both warnings can appear together.
    if (report.destination_surfaces != report.source_surfaces) {
        warnings.push_back("warning: " + destination_label + " has " + std::to_string(report.destination_surfaces) +
                           " surfaces but " + source_label + " has " + std::to_string(report.source_surfaces) +
                           "; surfaces are paired by sorted position, so the result will not follow the source");
    }
    if (report.unmatched > 0) {
        const std::size_t common = std::min(report.destination_surfaces, report.source_surfaces);
        warnings.push_back("warning: " + std::to_string(report.unmatched) + " of " + std::to_string(common) +
                           " surfaces of " + destination_label +
                           " have no geometrically identical partner in " + source_label +
                           " at their sorted position; those surfaces will receive the wrong part of the texture");
    }
    return warnings;
}

} // namespace cli
