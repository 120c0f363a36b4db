#include "matching/mesh_match.h"

#include "matching/rotation_fit.h"
#include "matching/shift_search.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace matching {
namespace {

// The faces a placement is scored on: at most this many, spread evenly.
constexpr std::size_t sample_faces = 1024;
// Fewer destination faces than this are never shifted to fit.
constexpr std::size_t min_faces_to_shift = 16;

BoxEnds extent(const host::Mesh &mesh) {
    BoxEnds e;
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

// The common unit ratio within 1 % of value, if there is one.
static std::optional<double> unit_ratio_near(double value) {
    if (!(value > 0.0) || !std::isfinite(value))
        return std::nullopt;
    static const double bases[] = {1.0, 2.54, 1.0 / 2.54, 0.3048, 1.0 / 0.3048};
    std::optional<double> best;
    double best_error = 0.01;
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

double snapped_unit_ratio(double value) { return unit_ratio_near(value).value_or(value); }

// estimated_scale from the meshes' boxes, worked out once for all placements.
static double scale_from_boxes(const BoxEnds &d, const BoxEnds &s, const Placement &placement) {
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

double estimated_scale(const host::Mesh &destination, const host::Mesh &source, const Placement &placement) {
    return scale_from_boxes(extent(destination), extent(source), placement);
}

// The scales to try a placement with when the boxes may differ: the one from
// the extents, and each common unit ratio that one axis's extents or the
// meshes' typical edge lengths come within 1 % of (an edit changes some
// extents, rarely all, and few edges).
static std::vector<double> candidate_scales(const BoxEnds &d, const BoxEnds &s, const Placement &placement,
                                            double edge_ratio) {
    std::vector<double> scales = {scale_from_boxes(d, s, placement)};
    auto add = [&scales](std::optional<double> scale) {
        if (scale && std::find(scales.begin(), scales.end(), *scale) == scales.end())
            scales.push_back(*scale);
    };
    for (int i = 0; i < 3; ++i) {
        const double source_size = static_cast<double>(s.high[i]) - s.low[i];
        const double destination_size = static_cast<double>(d.high[placement.axis[i]]) - d.low[placement.axis[i]];
        if (source_size > 0.0 && destination_size > 0.0)
            add(unit_ratio_near(source_size / destination_size));
    }
    add(unit_ratio_near(edge_ratio));
    return scales;
}

// The median length of the faces' edges (of at most about 4096 faces).
static double median_edge_length(const host::Mesh &mesh) {
    std::vector<double> lengths;
    const std::size_t step = std::max<std::size_t>(1, mesh.faces.size() / 4096);
    for (std::size_t f = 0; f < mesh.faces.size(); f += step) {
        const auto &corners = mesh.faces[f].corners;
        for (std::size_t k = 0; k < corners.size() && corners.size() >= 2; ++k) {
            const int a = corners[k].vertex, b = corners[(k + 1) % corners.size()].vertex;
            if (a < 0 || b < 0 || static_cast<std::size_t>(std::max(a, b)) >= mesh.vertices.size())
                continue;
            const auto &p = mesh.vertices[static_cast<std::size_t>(a)], &q = mesh.vertices[static_cast<std::size_t>(b)];
            const double length = std::hypot(static_cast<double>(p[0]) - q[0], static_cast<double>(p[1]) - q[1],
                                             static_cast<double>(p[2]) - q[2]);
            if (std::isfinite(length))
                lengths.push_back(length);
        }
    }
    if (lengths.empty())
        return 0.0;
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return lengths[lengths.size() / 2];
}

MeshMatch match_meshes(const host::Mesh &destination, const host::Mesh &source) {
    const PositionIndex index(source);
    const SourceFaces source_faces(source, index);
    // The boxes once: every placement's scale and shifts are worked out from them.
    const BoxEnds destination_box = extent(destination), source_box = extent(source);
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
        candidate.scale = scale_from_boxes(destination_box, source_box, candidate);
        if (!candidate.transforms())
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

    // Centred on their boxes, most of the sample finds no partner: one box
    // may have been changed, and its centre with it. The faces themselves
    // then propose where the meshes lie on each other, under each turn.
    // On a handful of faces a shift that fits by chance is too likely: the
    // search wants a mesh of some size, and a shift must pair half the sample.
    if (best_score * 2 < sample.size() && sample.size() >= min_faces_to_shift) {
        const double destination_edge = median_edge_length(destination);
        const double edge_ratio = destination_edge > 0.0 ? median_edge_length(source) / destination_edge : 0.0;
        std::vector<Placement> bases;
        for (Placement candidate : axis_placements()) {
            candidate.destination_centre = plain.destination_centre;
            candidate.source_centre = plain.source_centre;
            for (double scale : candidate_scales(destination_box, source_box, candidate, edge_ratio)) {
                candidate.scale = scale;
                bases.push_back(candidate);
            }
        }
        // Most of these shifts pair nothing: each is tried on a sixteenth of
        // the sample first. A shift must pair half the sample; once one
        // pairs nearly all of it (an edit's faces aside) the search ends
        // after the other shifts of that placement, so that shifts pairing as
        // well (a regular mesh fits at many) are counted as equally good.
        std::vector<std::uint32_t> quick;
        for (std::size_t i = 0; i < sample.size(); i += 16)
            quick.push_back(sample[i]);
        bool nearly_all = false;
        auto differs = [](const Placement &a, const Placement &b) {
            if (a.axis != b.axis || a.sign != b.sign || a.scale != b.scale)
                return true;
            for (int i = 0; i < 3; ++i)
                if (std::fabs(a.shift[i] - b.shift[i]) > grid_step) // more than noise
                    return true;
            return false;
        };
        auto try_shifts = [&](const Placement &base, const std::vector<std::array<double, 3>> &shifts) {
            for (const std::array<double, 3> &shift : shifts) {
                Placement candidate = base;
                candidate.shift = shift;
                place_sampled_vertices(destination, quick, index, candidate, positions);
                if (count_pairable(destination, quick, positions, source_faces) * 2 < quick.size())
                    continue;
                place_sampled_vertices(destination, sample, index, candidate, positions);
                const std::size_t score = count_pairable(destination, sample, positions, source_faces);
                if (score * 2 < sample.size())
                    continue;
                if (score > best_score) {
                    best_score = score;
                    chosen = candidate;
                    ties = 0;
                } else if (score == best_score && differs(candidate, chosen)) {
                    ++ties;
                }
                nearly_all = nearly_all || best_score * 100 >= sample.size() * 99;
            }
        };
        // Under each placement: the meshes as they lie; then the boxes' ends
        // (cheap, and enough when one end of an axis was edited); once no
        // placement pairs nearly all, the edges' votes, which index every
        // source edge. The last two only for placements under which some
        // extent of the boxes agrees: meshes that are not versions of one
        // mesh rarely agree in any.
        std::vector<const Placement *> agreeing;
        for (std::size_t b = 0; b < bases.size() && !nearly_all; ++b) {
            try_shifts(bases[b], {shift_as_they_lie(bases[b])});
            if (an_extent_agrees(destination_box, source_box, bases[b])) {
                agreeing.push_back(&bases[b]);
                try_shifts(bases[b], box_shifts(destination_box, source_box, bases[b]));
            }
        }
        if (!nearly_all && !agreeing.empty()) {
            const SourceEdges edges(source);
            for (std::size_t b = 0; b < agreeing.size() && !nearly_all; ++b)
                try_shifts(*agreeing[b], candidate_shifts(destination, sample, edges, *agreeing[b], 3));
        }
    }

    // Nor does any shift: a turn by other than quarter turns may.
    if (best_score * 2 < sample.size())
        if (std::optional<MeshMatch> turned = match_turned(destination, source, index, source_faces, sample))
            return *turned;

    MeshMatch match;
    match.placement = chosen;
    std::size_t either_way = 0;
    match.faces = match_faces(destination, index.find_all(destination, chosen, &either_way), source_faces);
    match.equally_good = chosen.transforms() ? ties : 0;
    // A vertex found only by the other rounding is one the plug-in would
    // snap apart from its partner.
    match.plain_pairing_complete = !chosen.transforms() && match.faces.all_in_source_order && either_way == 0 &&
                                   destination.faces.size() == source.faces.size();
    if (!chosen.transforms() || match.faces.paired_faces == destination.faces.size())
        return match;
    // The sample can favour a placement that pairs fewer faces in all.
    MeshMatch as_they_are;
    as_they_are.placement = plain;
    as_they_are.faces = match_faces(destination, index.find_all(destination, plain), source_faces);
    return as_they_are.faces.paired_faces >= match.faces.paired_faces ? as_they_are : match;
}

} // namespace matching
