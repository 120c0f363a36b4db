/*
 * Turns each mesh into a list of surfaces ordered by corner count and snapped coordinates, then
 * compares the two lists place by place and words the result as warnings. Sorting and equality
 * both rest on compare_floats, so they agree on which surfaces are the same. Each mesh is centred
 * by itself, so its place in space hardly matters. Because only equal places are compared, one
 * extra surface early in an order pushes all later ones off their partners.
 */
#include "matching/sorted_pairing.h"

#include "matching/placement.h"
#include "plugin/geometry_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace matching {
namespace {

using Position = std::array<float, 3>;

// The snapped corner positions of every surface, each stored as (y, x, z): the
// order in which the plug-in compares coordinates. Surface i's coordinates are
// coordinates[offsets[i]] up to coordinates[offsets[i + 1]].
struct SurfaceKeys {
    std::vector<float> coordinates;
    // One more entry than there are surfaces, beginning with 0, so the last surface needs no
    // special case and a surface without corners has two equal offsets.
    std::vector<std::size_t> offsets;
    // Surfaces in sorted order. The first corner is kept beside the surface
    // number, since it settles most comparisons without a look elsewhere.
    struct Entry {
        std::size_t surface;
        // Counts floats, three for each corner: 9 for a triangle, 12 for a quad.
        std::size_t values;
        // Zeros for a surface without corners; key_less returns before it would read them.
        std::array<float, 3> first;
    };
    std::vector<Entry> order;

    std::size_t corner_values(std::size_t surface) const { return offsets[surface + 1] - offsets[surface]; }
    const float *values(std::size_t surface) const { return coordinates.data() + offsets[surface]; }
};

// Surfaces by corner count, then coordinate by coordinate (the comparison of
// their corner lists as arrays of (y, x, z)).
bool key_less(const SurfaceKeys &keys, const SurfaceKeys::Entry &a, const SurfaceKeys::Entry &b) {
    // Every triangle sorts before every quad, wherever they lie. The loops below rely on both
    // sides having the same length from here on.
    if (a.values != b.values)
        return a.values < b.values;
    if (a.values == 0)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (int order = compare_floats(a.first[i], b.first[i]))
            return order < 0;
    const float *x = keys.values(a.surface);
    const float *y = keys.values(b.surface);
    // Begins at 3 because the first corner was already compared through the copies in the entries.
    for (std::size_t i = 3; i < a.values; ++i)
        if (int order = compare_floats(x[i], y[i]))
            return order < 0;
    // Equal keys must give false both ways, as std::sort demands. Their order among themselves is
    // then unspecified, but the unmatched count doesn't depend on it, since keys_equal looks at
    // coordinates and not at surface numbers.
    return false;
}

// Here i and j are surface numbers, not sorted places. Corners are compared in stored order, so
// the same polygon begun at another corner or running the other way round counts as different.
bool keys_equal(const SurfaceKeys &a, std::size_t i, const SurfaceKeys &b, std::size_t j) {
    const std::size_t size = a.corner_values(i);
    if (size != b.corner_values(j))
        return false;
    const float *x = a.values(i);
    const float *y = b.values(j);
    for (std::size_t k = 0; k < size; ++k)
        if (compare_floats(x[k], y[k]) != 0)
            return false;
    return true;
}

SurfaceKeys sorted_surface_keys(const host::Mesh &mesh) {
    const Position centre = mesh_centre(mesh);
    SurfaceKeys keys;
    std::size_t corners = 0;
    for (const host::Face &face : mesh.faces)
        corners += face.corners.size();
    keys.coordinates.reserve(3 * corners);
    keys.offsets.reserve(mesh.faces.size() + 1);
    keys.offsets.push_back(0);
    for (const host::Face &face : mesh.faces) {
        for (const host::Corner &corner : face.corners) {
            // A negative vertex number becomes a huge one in the cast, so at() throws
            // std::out_of_range for it as for one past the end.
            const Position &vertex = mesh.vertices.at(static_cast<std::size_t>(corner.vertex));
            keys.coordinates.push_back(snap_coordinate(vertex[1], centre[1]));
            keys.coordinates.push_back(snap_coordinate(vertex[0], centre[0]));
            keys.coordinates.push_back(snap_coordinate(vertex[2], centre[2]));
        }
        keys.offsets.push_back(keys.coordinates.size());
    }
    // Filled only once all coordinates and offsets are in place, since each entry reads its
    // surface's end offset and first corner.
    keys.order.resize(mesh.faces.size());
    for (std::size_t i = 0; i < keys.order.size(); ++i) {
        SurfaceKeys::Entry &entry = keys.order[i];
        entry.surface = i;
        entry.values = keys.corner_values(i);
        entry.first = {0.0f, 0.0f, 0.0f};
        if (entry.values >= 3)
            entry.first = {keys.values(i)[0], keys.values(i)[1], keys.values(i)[2]};
    }
    // Only the entries move; coordinates and offsets stay in face order, so a surface number
    // remains valid for looking them up.
    std::sort(keys.order.begin(), keys.order.end(),
              [&keys](const SurfaceKeys::Entry &a, const SurfaceKeys::Entry &b) { return key_less(keys, a, b); });
    return keys;
}

} // namespace

PairingReport check_surface_pairing(const host::Mesh &destination, const host::Mesh &source) {
    const SurfaceKeys destination_keys = sorted_surface_keys(destination);
    const SurfaceKeys source_keys = sorted_surface_keys(source);
    PairingReport report;
    report.destination_surfaces = destination_keys.order.size();
    report.source_surfaces = source_keys.order.size();
    const std::size_t common = std::min(report.destination_surfaces, report.source_surfaces);
    // Places beyond the shorter list are not counted here and show only as differing surface
    // counts. With A, C, D against A, B, C, D three places are compared, and C against B and D
    // against C give 2 unmatched, though both meshes hold C and D.
    for (std::size_t i = 0; i < common; ++i)
        if (!keys_equal(destination_keys, destination_keys.order[i].surface, source_keys, source_keys.order[i].surface))
            ++report.unmatched;
    return report;
}

std::vector<std::string> pairing_warnings(const PairingReport &report, const std::string &destination_label,
                                          const std::string &source_label) {
    std::vector<std::string> warnings;
    if (report.destination_surfaces != report.source_surfaces) {
        warnings.push_back("warning: " + destination_label + " has " + std::to_string(report.destination_surfaces) +
                           " surfaces but " + source_label + " has " + std::to_string(report.source_surfaces) +
                           "; surfaces are paired by sorted position, so the result will not follow the source");
    }
    // Independent of the warning above, so a report can yield both. The total named is the number
    // of places compared, not the destination's surface count.
    if (report.unmatched > 0) {
        const std::size_t common = std::min(report.destination_surfaces, report.source_surfaces);
        warnings.push_back("warning: " + std::to_string(report.unmatched) + " of " + std::to_string(common) +
                           " surfaces of " + destination_label + " have no geometrically identical partner in " +
                           source_label +
                           " at their sorted position; those surfaces will receive the wrong part of the texture");
    }
    return warnings;
}

} // namespace matching
