#include "matching/mesh_match.h"

#include "matching/pose_choice.h"
#include "matching/rotation_fit.h"
#include "matching/shift_search.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace matching {
namespace {

// The faces a placement is scored on: at most this many, spread evenly.
constexpr std::size_t sample_faces = 1024;
// The neighbouring destination vertices (i, i + 1) a pose is scored on.
constexpr std::size_t sample_vertex_pairs = 1024;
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

MeshMatch match_meshes(const host::Mesh &destination, const host::Mesh &source, const PoseRequest &request,
                       std::size_t sharing_sources, unsigned threads) {
    // A shift must pair this share of the sample: half, or half of an equal
    // share of the destination for each of several sources that may each
    // hold a part of it (objects of one model baked into one atlas).
    const std::size_t shares = 2 * std::max<std::size_t>(1, sharing_sources);
    const PositionIndex index(source, threads);
    const SourceFaces source_faces(source, index, threads);
    // The boxes once: every placement's scale and shifts are worked out from them.
    const BoxEnds destination_box = extent(destination), source_box = extent(source);
    Placement plain;
    plain.destination_centre = mesh_centre(destination);
    plain.source_centre = mesh_centre(source);
    const bool automatic = request.mode == PoseRequest::Mode::automatic;

    // The poses to score: the meshes as they are first, then every turn and
    // mirror (or only the one asked for).
    std::vector<Placement> poses;
    if (request.mode != PoseRequest::Mode::given)
        poses.push_back(plain);
    for (Placement candidate : automatic ? axis_placements() : std::vector<Placement>{}) {
        candidate.destination_centre = plain.destination_centre;
        candidate.source_centre = plain.source_centre;
        candidate.scale = scale_from_boxes(destination_box, source_box, candidate);
        if (candidate.transforms()) // the meshes as they are are already first
            poses.push_back(candidate);
    }
    if (request.mode == PoseRequest::Mode::given) {
        Placement given = plain;
        given.axis = request.axis;
        given.sign = request.sign;
        given.scale = request.scale ? *request.scale : scale_from_boxes(destination_box, source_box, given);
        poses.push_back(given);
    }

    // Every pose is scored on a sample first, so that only the one taken is
    // matched in full: by the sampled vertices that reach a source position,
    // then by the sampled faces that pair.
    const std::vector<std::uint32_t> sample = sampled_faces(destination);
    const std::vector<std::uint32_t> vertex_pairs = sampled_vertex_pairs(destination, sample_vertex_pairs);
    std::vector<std::uint32_t> sampled_vertices;
    for (std::uint32_t i : vertex_pairs)
        for (std::uint32_t v : {i, i + 1})
            if (sampled_vertices.empty() || sampled_vertices.back() < v)
                sampled_vertices.push_back(v);
    std::vector<std::uint32_t> positions(destination.vertices.size(), no_position);
    struct Scored {
        std::size_t vertices = 0, faces = 0;
    };
    std::vector<Scored> scores(poses.size());
    std::size_t best = 0, best_faces = 0;
    for (std::size_t k = 0; k < poses.size(); ++k) {
        place_sampled_vertices(destination, sample, index, poses[k], positions);
        scores[k].faces = count_pairable(destination, sample, positions, source_faces);
        for (std::uint32_t v : sampled_vertices)
            scores[k].vertices += index.find(destination.vertices[v], poses[k]) != no_position;
        if (scores[k].vertices > scores[best].vertices ||
            (scores[k].vertices == scores[best].vertices && scores[k].faces > scores[best].faces))
            best = k;
        best_faces = std::max(best_faces, scores[k].faces);
    }
    // Poses that pair a few vertices by chance (unrelated meshes that share
    // a centre) and no face are no choice worth telling apart.
    std::vector<std::size_t> tied;
    const bool pairs_some = scores[best].faces > 0 || scores[best].vertices * 8 >= sampled_vertices.size();
    for (std::size_t k = 0; k < poses.size() && pairs_some; ++k)
        if (scores[k].vertices == scores[best].vertices && scores[best].vertices > 0)
            tied.push_back(k);

    PoseChoice choice;
    choice.by = automatic ? PoseChoice::By::pairing : PoseChoice::By::request;
    if (tied.size() > 1) {
        // A symmetric mesh: the files' order tells its poses apart, when
        // they were written by exporters that keep it.
        const SourceVertices source_vertices(source, index);
        std::vector<std::uint32_t> face_pairs;
        for (std::uint32_t f : sample)
            if (f + std::size_t{1} < destination.faces.size())
                face_pairs.push_back(f);
        std::vector<double> order(poses.size(), 0.0);
        // Where each pose takes the sampled vertices: poses that take them
        // to the same places (a flat mesh's two sides) are one.
        std::vector<std::vector<std::uint32_t>> reached(poses.size());
        for (std::size_t k : tied) {
            for (std::uint32_t v : sampled_vertices) {
                positions[v] = index.find(destination.vertices[v], poses[k]);
                reached[k].push_back(positions[v]);
            }
            place_sampled_vertices(destination, sample, index, poses[k], positions);
            for (std::uint32_t f : face_pairs)
                for (const host::Corner &corner : destination.faces[f + std::size_t{1}].corners)
                    positions[static_cast<std::size_t>(corner.vertex)] =
                        index.find(destination.vertices[static_cast<std::size_t>(corner.vertex)], poses[k]);
            order[k] =
                order_agreement(destination, vertex_pairs, face_pairs, positions, index, source_vertices, source_faces)
                    .best();
        }
        // Without a clear order: the meshes as loaded, then turns, then
        // mirrors; among those, the most faces; then the fixed order.
        const auto rank = [&](std::size_t k) { return !poses[k].transforms() ? 0 : is_mirror(poses[k]) ? 2 : 1; };
        const auto before = [&](std::size_t a, std::size_t b) {
            return rank(a) < rank(b) || (rank(a) == rank(b) && scores[a].faces > scores[b].faces);
        };
        std::size_t by_order = tied.front(), fallback = tied.front();
        for (std::size_t k : tied) {
            if (order[k] > order[by_order] || (order[k] == order[by_order] && before(k, by_order)))
                by_order = k;
            if (before(k, fallback))
                fallback = k;
        }
        double runner_up = 0.0;
        for (std::size_t k : tied)
            if (reached[k] != reached[by_order])
                runner_up = std::max(runner_up, order[k]);
        const bool clear = order[by_order] >= kept_order && order[by_order] - runner_up >= clear_margin;
        best = clear ? by_order : fallback;
        choice.by = clear ? PoseChoice::By::order : PoseChoice::By::fixed_order;
        choice.order = order[best];
        std::vector<const std::vector<std::uint32_t> *> listed{&reached[best]};
        for (std::size_t k : tied) {
            const bool same = std::any_of(listed.begin(), listed.end(),
                                          [&](const std::vector<std::uint32_t> *r) { return *r == reached[k]; });
            if (same)
                continue;
            listed.push_back(&reached[k]);
            choice.alternatives.push_back(poses[k]);
            choice.alternatives_order = std::max(choice.alternatives_order, order[k]);
        }
        // Turns before mirrors: exporters turn far more often than they mirror.
        std::stable_partition(choice.alternatives.begin(), choice.alternatives.end(),
                              [](const Placement &p) { return !is_mirror(p); });
        // Every other pose took the vertices where this one does.
        if (choice.alternatives.empty())
            choice.by = PoseChoice::By::pairing;
    }
    Placement chosen = poses.empty() ? plain : poses[best];
    std::size_t best_score = best_faces;
    std::size_t ties = 0;
    bool shifted = false;

    // Centred on their boxes, most of the sample finds no partner: one box
    // may have been changed, and its centre with it. The faces themselves
    // then propose where the meshes lie on each other, under each turn.
    // On a handful of faces a shift that fits by chance is too likely: the
    // search wants a mesh of some size, and a shift must pair half the sample.
    // The meshes as loaded are never shifted; a pose asked for only with
    // its own turn (and its own scale, when given).
    if (best_score * 2 < sample.size() && sample.size() >= min_faces_to_shift &&
        request.mode != PoseRequest::Mode::as_loaded) {
        const double destination_edge = median_edge_length(destination);
        const double edge_ratio = destination_edge > 0.0 ? median_edge_length(source) / destination_edge : 0.0;
        std::vector<Placement> bases;
        for (Placement candidate : automatic ? axis_placements() : std::vector<Placement>{poses.back()}) {
            candidate.destination_centre = plain.destination_centre;
            candidate.source_centre = plain.source_centre;
            const std::vector<double> scales =
                !automatic && request.scale ? std::vector<double>{*request.scale}
                                            : candidate_scales(destination_box, source_box, candidate, edge_ratio);
            for (double scale : scales) {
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
        // lenient: the meshes as they lie, unturned and unscaled, when several
        // sources share the destination: objects of one model share its
        // frame, and one may hold only a sliver of the destination.
        auto try_shifts = [&](const Placement &base, const std::vector<std::array<double, 3>> &shifts,
                              bool lenient = false) {
            for (const std::array<double, 3> &shift : shifts) {
                Placement candidate = base;
                candidate.shift = shift;
                if (!lenient) {
                    place_sampled_vertices(destination, quick, index, candidate, positions);
                    if (count_pairable(destination, quick, positions, source_faces) * shares < quick.size())
                        continue;
                }
                place_sampled_vertices(destination, sample, index, candidate, positions);
                const std::size_t score = count_pairable(destination, sample, positions, source_faces);
                if (score == 0 || (score * shares < sample.size() && !lenient))
                    continue;
                if (score > best_score) {
                    best_score = score;
                    chosen = candidate;
                    shifted = true;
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
            const bool unturned = bases[b].axis == std::array<int, 3>{0, 1, 2} &&
                                  bases[b].sign == std::array<int, 3>{1, 1, 1} && bases[b].scale == 1.0;
            try_shifts(bases[b], {shift_as_they_lie(bases[b])}, unturned && sharing_sources > 1);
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

    // Nor does any shift: a turn by other than quarter turns may (unless
    // --pose asked for one pose).
    if (automatic && best_score * 2 < sample.size())
        if (std::optional<MeshMatch> turned = match_turned(destination, source, index, source_faces, sample))
            return *turned;

    MeshMatch match;
    match.placement = chosen;
    if (shifted)
        choice = PoseChoice{automatic ? PoseChoice::By::pairing : PoseChoice::By::request, {}, 0.0, 0.0};
    match.pose = choice;
    match.equally_good = shifted ? ties : choice.ambiguous() ? choice.alternatives.size() : 0;
    std::size_t either_way = 0;
    match.faces =
        match_faces(destination, index.find_all(destination, chosen, &either_way, threads), source_faces, threads);
    // A vertex found only by the other rounding is one the plug-in would
    // snap apart from its partner.
    match.plain_pairing_complete = !chosen.transforms() && match.faces.all_in_source_order && either_way == 0 &&
                                   destination.faces.size() == source.faces.size();
    // The sample can favour a placement that pairs fewer faces in all; not
    // one that the meshes as they are paired as well on the sample (the
    // files' order or the fixed order chose between them), nor one asked for.
    if (!automatic || choice.by != PoseChoice::By::pairing || !chosen.transforms() ||
        match.faces.paired_faces == destination.faces.size())
        return match;
    MeshMatch as_they_are;
    as_they_are.placement = plain;
    as_they_are.faces =
        match_faces(destination, index.find_all(destination, plain, nullptr, threads), source_faces, threads);
    return as_they_are.faces.paired_faces >= match.faces.paired_faces ? as_they_are : match;
}

} // namespace matching
