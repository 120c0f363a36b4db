#include "matching/mesh_match.h"

#include <algorithm>
#include <cmath>

namespace matching {
namespace {

// The faces a placement is scored on: at most this many, spread evenly.
constexpr std::size_t sample_faces = 1024;

struct Extent {
    std::array<float, 3> low{}, high{};
};

Extent extent(const host::Mesh &mesh) {
    Extent e;
    if (mesh.vertices.empty())
        return e;
    e.low = e.high = mesh.vertices.front();
    for (const auto &v : mesh.vertices)
        for (int i = 0; i < 3; ++i) {
            e.low[i] = std::min(e.low[i], v[i]);
            e.high[i] = std::max(e.high[i], v[i]);
        }
    return e;
}

// The 48 turns and mirrors by quarter turns, the identity first.
std::vector<Placement> axis_placements() {
    std::vector<Placement> placements;
    std::array<int, 3> axis{0, 1, 2};
    do {
        for (int signs = 0; signs < 8; ++signs) {
            Placement p;
            p.axis = axis;
            for (int i = 0; i < 3; ++i)
                p.sign[i] = (signs >> i) & 1 ? -1 : 1;
            placements.push_back(p);
        }
    } while (std::next_permutation(axis.begin(), axis.end()));
    return placements;
}

std::vector<std::uint32_t> sampled_faces(const host::Mesh &mesh) {
    std::vector<std::uint32_t> faces;
    const std::size_t count = mesh.faces.size();
    const std::size_t step = std::max<std::size_t>(1, count / sample_faces);
    for (std::size_t f = 0; f < count; f += step)
        faces.push_back(static_cast<std::uint32_t>(f));
    return faces;
}

// Positions of only the vertices the sampled faces use; the rest stay unset.
void place_sampled_vertices(const host::Mesh &destination, const std::vector<std::uint32_t> &faces,
                            const PositionIndex &index, const Placement &placement,
                            std::vector<std::uint32_t> &positions) {
    for (std::uint32_t f : faces)
        for (const host::Corner &corner : destination.faces[f].corners) {
            const auto v = static_cast<std::size_t>(corner.vertex);
            positions[v] = index.find(destination.vertices[v], placement);
        }
}

} // namespace

double snapped_unit_ratio(double value) {
    if (!(value > 0.0) || !std::isfinite(value))
        return value;
    static const double bases[] = {1.0, 2.54, 1.0 / 2.54, 0.3048, 1.0 / 0.3048};
    double best = value, best_error = 0.01;
    for (double base : bases)
        for (int power = -9; power <= 9; ++power) {
            const double candidate = base * std::pow(10.0, power);
            const double error = std::fabs(value / candidate - 1.0);
            if (error <= best_error) {
                best = candidate;
                best_error = error;
            }
        }
    return best;
}

double estimated_scale(const host::Mesh &destination, const host::Mesh &source, const Placement &placement) {
    const Extent d = extent(destination), s = extent(source);
    double sum = 0.0;
    int axes = 0;
    for (int i = 0; i < 3; ++i) {
        const double source_size = static_cast<double>(s.high[i]) - s.low[i];
        const double destination_size = static_cast<double>(d.high[placement.axis[i]]) - d.low[placement.axis[i]];
        if (source_size > 0.0 && destination_size > 0.0 && std::isfinite(source_size / destination_size)) {
            sum += source_size / destination_size;
            ++axes;
        }
    }
    return axes ? snapped_unit_ratio(sum / axes) : 1.0;
}

MeshMatch match_meshes(const host::Mesh &destination, const host::Mesh &source) {
    const PositionIndex index(source);
    const SourceFaces source_faces(source, index);
    Placement plain;
    plain.destination_centre = mesh_centre(destination);
    plain.source_centre = mesh_centre(source);

    // Every placement is scored on a sample first, so that only the best
    // one is matched in full: the meshes as they are, unless a turn, mirror
    // or scale pairs more of the sample.
    const std::vector<std::uint32_t> sample = sampled_faces(destination);
    std::vector<std::uint32_t> positions(destination.vertices.size(), no_position);
    place_sampled_vertices(destination, sample, index, plain, positions);
    std::size_t best_score = count_pairable(destination, sample, positions, source_faces);
    const bool plain_sample_complete = best_score == sample.size();
    Placement chosen = plain;
    std::size_t ties = 0;
    for (Placement candidate : axis_placements()) {
        if (plain_sample_complete)
            break;
        candidate.destination_centre = plain.destination_centre;
        candidate.source_centre = plain.source_centre;
        candidate.scale = estimated_scale(destination, source, candidate);
        if (!candidate.turns_or_scales())
            continue; // the meshes as they are, scored above
        place_sampled_vertices(destination, sample, index, candidate, positions);
        const std::size_t score = count_pairable(destination, sample, positions, source_faces);
        if (score > best_score) {
            best_score = score;
            chosen = candidate;
            ties = 0;
        } else if (score == best_score && score > 0) {
            ++ties;
        }
    }

    MeshMatch match;
    match.placement = chosen;
    std::size_t either_way = 0;
    match.faces = match_faces(destination, index.find_all(destination, chosen, &either_way), source_faces);
    match.equally_good = chosen.turns_or_scales() ? ties : 0;
    // A vertex found only by the other rounding is one the plug-in would
    // snap apart from its partner.
    match.plain_pairing_complete = !chosen.turns_or_scales() && match.faces.all_in_source_order && either_way == 0 &&
                                   destination.faces.size() == source.faces.size();
    if (!chosen.turns_or_scales() || match.faces.paired_faces == destination.faces.size())
        return match;
    // The sample can favour a placement that pairs fewer faces in all.
    MeshMatch as_they_are;
    as_they_are.placement = plain;
    as_they_are.faces = match_faces(destination, index.find_all(destination, plain), source_faces);
    return as_they_are.faces.paired_faces >= match.faces.paired_faces ? as_they_are : match;
}

} // namespace matching
