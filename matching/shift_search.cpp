#include "matching/shift_search.h"

#include <algorithm>
#include <cmath>

namespace matching {
namespace {

// How far two edge vectors that stand for one edge may differ: the float
// noise of coordinates and centres, and six-decimal text, well within a step.
constexpr double vector_tolerance = 2e-5;
// An edge vector that this many source edges share says nothing of where the
// meshes lie on each other.
constexpr std::size_t common_vector = 16;
// Edges of the sampled faces that vote, at most.
constexpr std::size_t voting_edges = 256;

double vector_length(const std::array<double, 3> &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Far enough within a long long's range in grid steps to be counted in them;
// coordinates beyond are no mesh a texture is baked for.
bool countable_in_steps(const std::array<double, 3> &v) {
    constexpr double limit = 1e12;
    return std::fabs(v[0]) <= limit && std::fabs(v[1]) <= limit && std::fabs(v[2]) <= limit;
}

} // namespace

std::uint64_t SourceEdges::cell_key(const std::array<long long, 3> &cell) {
    std::uint64_t h = static_cast<std::uint64_t>(cell[0]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (static_cast<std::uint64_t>(cell[1]) * 0xBF58476D1CE4E5B9ull);
    h ^= (h >> 31) ^ (static_cast<std::uint64_t>(cell[2]) * 0x94D049BB133111EBull);
    return h ^ (h >> 32);
}

std::array<double, 3> SourceEdges::centred(std::uint32_t vertex) const {
    const auto &v = source_.vertices[vertex];
    return {static_cast<double>(v[0]) - centre_[0], static_cast<double>(v[1]) - centre_[1],
            static_cast<double>(v[2]) - centre_[2]};
}

SourceEdges::SourceEdges(const host::Mesh &source) : source_(source), centre_(mesh_centre(source)) {
    // A larger mesh's edges are sampled: each sampled destination edge then
    // finds its partner less often, but the right shift still gathers votes
    // from many of them, and the index stays small.
    const std::size_t every = std::max<std::size_t>(1, source.faces.size() / 32768);
    const double width = edge_cell_steps * grid_step;
    auto cell_of = [width](const std::array<double, 3> &vector) {
        return cell_key({static_cast<long long>(std::floor(vector[0] / width)),
                         static_cast<long long>(std::floor(vector[1] / width)),
                         static_cast<long long>(std::floor(vector[2] / width))});
    };
    for (std::size_t f = 0; f < source.faces.size(); f += every) {
        const host::Face &face = source.faces[f];
        const std::size_t n = face.corners.size();
        for (std::size_t k = 0; k < n && n >= 2; ++k) {
            const int a = face.corners[k].vertex, b = face.corners[(k + 1) % n].vertex;
            if (a < 0 || b < 0 || static_cast<std::size_t>(std::max(a, b)) >= source.vertices.size())
                continue;
            const std::array<double, 3> from = centred(static_cast<std::uint32_t>(a)),
                                        to = centred(static_cast<std::uint32_t>(b));
            const std::array<double, 3> vector{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
            const double length = vector_length(vector);
            if (!(length > grid_step) || !countable_in_steps(from) || !countable_in_steps(to))
                continue; // no direction to tell it by, or no place on the grid
            // Both ways: a destination face may run the other way round.
            edges_.push_back({cell_of(vector), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
            edges_.push_back({cell_of({-vector[0], -vector[1], -vector[2]}), static_cast<std::uint32_t>(b),
                              static_cast<std::uint32_t>(a)});
        }
    }
    std::sort(edges_.begin(), edges_.end(), [](const Edge &x, const Edge &y) {
        return x.cell != y.cell ? x.cell < y.cell : x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    for (std::size_t i = 0; i < edges_.size();) {
        std::size_t j = i + 1;
        while (j < edges_.size() && edges_[j].cell == edges_[i].cell)
            ++j;
        cells_[edges_[i].cell] = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
        i = j;
    }
}

std::vector<std::array<double, 3>> candidate_shifts(const host::Mesh &destination,
                                                    const std::vector<std::uint32_t> &faces, const SourceEdges &edges,
                                                    Placement placement, std::size_t count) {
    placement.shift = {0, 0, 0};
    auto placed = [&](int vertex) {
        const auto &v = destination.vertices[static_cast<std::size_t>(vertex)];
        return std::array<double, 3>{placement.centred(v, 0), placement.centred(v, 1), placement.centred(v, 2)};
    };
    struct Vote {
        std::array<long long, 3> key; // the shift's grid cell
        std::size_t order;            // when it was given, so that the earliest shift of a cell stands for it
        std::array<double, 3> shift;  // exact for the edge's start
    };
    std::vector<Vote> votes;
    std::vector<std::array<double, 3>> partners; // the starts of one edge's source partners
    std::size_t voted = 0;
    for (std::uint32_t f : faces) {
        const host::Face &face = destination.faces[f];
        const std::size_t n = face.corners.size();
        for (std::size_t k = 0; k < n && n >= 2 && voted < voting_edges; ++k) {
            const int a = face.corners[k].vertex, b = face.corners[(k + 1) % n].vertex;
            if (a < 0 || b < 0 || static_cast<std::size_t>(std::max(a, b)) >= destination.vertices.size())
                continue;
            const std::array<double, 3> from = placed(a), to = placed(b);
            const std::array<double, 3> vector{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
            const double length = vector_length(vector);
            if (!(length > grid_step) || !countable_in_steps(from) || !countable_in_steps(to))
                continue;
            ++voted;
            partners.clear();
            bool too_common = false;
            edges.near(vector, vector_tolerance,
                       [&](const std::array<double, 3> &start, const std::array<double, 3> &) {
                           partners.push_back(start);
                           too_common = partners.size() > common_vector;
                           return !too_common;
                       });
            if (too_common)
                continue;
            // One vote per shift and edge, however many source edges give it.
            const std::size_t first = votes.size();
            for (const std::array<double, 3> &start : partners) {
                const std::array<double, 3> shift{start[0] - from[0], start[1] - from[1], start[2] - from[2]};
                Vote vote{{}, votes.size(), shift};
                for (int i = 0; i < 3; ++i)
                    vote.key[i] = static_cast<long long>(std::llround(shift[i] / grid_step));
                bool given = false;
                for (std::size_t i = first; i < votes.size() && !given; ++i)
                    given = votes[i].key == vote.key;
                if (!given)
                    votes.push_back(vote);
            }
        }
    }
    // Counted by cell; the cells most voted for first, ties in the order of
    // their cells, so that the answer is the same every time.
    std::sort(votes.begin(), votes.end(),
              [](const Vote &x, const Vote &y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
    std::vector<std::pair<std::size_t, std::array<double, 3>>> ranked;
    for (std::size_t i = 0; i < votes.size();) {
        std::size_t j = i + 1;
        while (j < votes.size() && votes[j].key == votes[i].key)
            ++j;
        if (j - i >= 3)
            ranked.push_back({j - i, votes[i].shift});
        i = j;
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    std::vector<std::array<double, 3>> shifts;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i)
        shifts.push_back(ranked[i].second);
    return shifts;
}

namespace {

// The placed destination's box and the source's, both around the source's
// centre as the placement (without a shift) puts them.
struct PlacedBoxes {
    std::array<double, 3> placed_low, placed_high, source_low, source_high;
};

PlacedBoxes placed_boxes(const BoxEnds &destination, const BoxEnds &source, const Placement &placement) {
    PlacedBoxes boxes;
    for (int i = 0; i < 3; ++i) {
        const int axis = placement.axis[i];
        const double factor = placement.scale * placement.sign[i];
        const double low = factor * (static_cast<double>(destination.low[axis]) - placement.destination_centre[axis]);
        const double high = factor * (static_cast<double>(destination.high[axis]) - placement.destination_centre[axis]);
        boxes.placed_low[i] = std::min(low, high);
        boxes.placed_high[i] = std::max(low, high);
        boxes.source_low[i] = static_cast<double>(source.low[i]) - placement.source_centre[i];
        boxes.source_high[i] = static_cast<double>(source.high[i]) - placement.source_centre[i];
    }
    return boxes;
}

} // namespace

std::array<double, 3> shift_as_they_lie(const Placement &placement) {
    std::array<double, 3> shift{};
    for (int i = 0; i < 3; ++i)
        shift[i] = placement.scale * placement.sign[i] * placement.destination_centre[placement.axis[i]] -
                   placement.source_centre[i];
    return shift;
}

bool an_extent_agrees(const BoxEnds &destination, const BoxEnds &source, const Placement &placement) {
    const PlacedBoxes boxes = placed_boxes(destination, source, placement);
    for (int i = 0; i < 3; ++i) {
        const double placed = boxes.placed_high[i] - boxes.placed_low[i];
        const double own = boxes.source_high[i] - boxes.source_low[i];
        if (std::fabs(placed - own) <= grid_step + 1e-6 * std::max(placed, own))
            return true;
    }
    return false;
}

std::vector<std::array<double, 3>> box_shifts(const BoxEnds &destination, const BoxEnds &source,
                                              const Placement &placement) {
    const PlacedBoxes boxes = placed_boxes(destination, source, placement);
    // Per axis: centres together (0), low ends together, high ends together;
    // an option within float noise of one before it is the same option.
    std::array<std::vector<double>, 3> options;
    std::array<double, 3> noise{};
    for (int i = 0; i < 3; ++i) {
        const double size =
            std::max(boxes.source_high[i] - boxes.source_low[i], boxes.placed_high[i] - boxes.placed_low[i]);
        noise[i] = 1e-6 * (1.0 + size);
        for (double option :
             {0.0, boxes.source_low[i] - boxes.placed_low[i], boxes.source_high[i] - boxes.placed_high[i]}) {
            if (!std::isfinite(option))
                continue;
            bool seen = false;
            for (double earlier : options[i])
                seen = seen || std::fabs(option - earlier) <= noise[i];
            if (!seen)
                options[i].push_back(option);
        }
    }
    std::vector<std::array<double, 3>> shifts;
    for (double x : options[0])
        for (double y : options[1])
            for (double z : options[2])
                // Centres together along every axis is the placement itself.
                if (std::fabs(x) > noise[0] || std::fabs(y) > noise[1] || std::fabs(z) > noise[2])
                    shifts.push_back({x, y, z});
    return shifts;
}

} // namespace matching
