#include "matching/shift_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace matching {
namespace {

// The plug-in's grid step.
constexpr double step = 1e-4;
// How far two edge vectors that stand for one edge may differ: the float
// noise of coordinates and centres, and six-decimal text, well within a step.
constexpr double vector_tolerance = 2e-5;
// An edge vector that this many source edges share says nothing of where the
// meshes lie on each other.
constexpr std::size_t common_vector = 64;
// Edges of the sampled faces that vote, at most.
constexpr std::size_t voting_edges = 512;

double vector_length(const std::array<double, 3> &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Far enough within a long long's range in grid steps to be counted in them;
// coordinates beyond are no mesh a texture is baked for.
bool countable_in_steps(const std::array<double, 3> &v) {
    constexpr double limit = 1e12;
    return std::fabs(v[0]) <= limit && std::fabs(v[1]) <= limit && std::fabs(v[2]) <= limit;
}

} // namespace

std::size_t SourceEdges::CellHash::operator()(const std::array<long long, 3> &cell) const {
    std::uint64_t h = static_cast<std::uint64_t>(cell[0]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (static_cast<std::uint64_t>(cell[1]) * 0xBF58476D1CE4E5B9ull);
    h ^= (h >> 31) ^ (static_cast<std::uint64_t>(cell[2]) * 0x94D049BB133111EBull);
    return static_cast<std::size_t>(h ^ (h >> 32));
}

std::array<long long, 3> vector_cell(const std::array<double, 3> &vector) {
    std::array<long long, 3> cell{};
    for (int i = 0; i < 3; ++i)
        cell[i] = static_cast<long long>(std::floor(vector[i] / step));
    return cell;
}

SourceEdges::SourceEdges(const host::Mesh &source) {
    const std::array<float, 3> centre = mesh_centre(source);
    auto centred = [&](int vertex) {
        const auto &v = source.vertices[static_cast<std::size_t>(vertex)];
        return std::array<double, 3>{static_cast<double>(v[0]) - centre[0], static_cast<double>(v[1]) - centre[1],
                                     static_cast<double>(v[2]) - centre[2]};
    };
    for (const host::Face &face : source.faces) {
        const std::size_t n = face.corners.size();
        for (std::size_t k = 0; k < n && n >= 2; ++k) {
            const int a = face.corners[k].vertex, b = face.corners[(k + 1) % n].vertex;
            if (a < 0 || b < 0 || static_cast<std::size_t>(std::max(a, b)) >= source.vertices.size())
                continue;
            const std::array<double, 3> from = centred(a), to = centred(b);
            const std::array<double, 3> vector{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
            const double length = vector_length(vector);
            if (!(length > step) || !countable_in_steps(from) || !countable_in_steps(to))
                continue; // no direction to tell it by, or no place on the grid
            // Both ways: a destination face may run the other way round.
            cells_[vector_cell(vector)].push_back({from, vector});
            cells_[vector_cell({-vector[0], -vector[1], -vector[2]})].push_back(
                {to, {-vector[0], -vector[1], -vector[2]}});
        }
    }
}

const std::vector<SourceEdges::Edge> *SourceEdges::in_cell(const std::array<long long, 3> &cell) const {
    const auto found = cells_.find(cell);
    return found == cells_.end() ? nullptr : &found->second;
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
        std::size_t votes = 0;
        std::array<double, 3> shift{}; // the first edge's, exact for its start
    };
    // Ordered by the shift's grid cell, so that ties are broken the same way
    // every time.
    std::map<std::array<long long, 3>, Vote> votes;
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
            if (!(length > step) || !countable_in_steps(from) || !countable_in_steps(to))
                continue;
            ++voted;
            // The source edges of this vector, in this cell and its neighbours
            // (the vector may lie just across a cell's border).
            std::vector<const SourceEdges::Edge *> partners;
            const std::array<long long, 3> cell = vector_cell(vector);
            bool too_common = false;
            for (long long dx = -1; dx <= 1 && !too_common; ++dx)
                for (long long dy = -1; dy <= 1 && !too_common; ++dy)
                    for (long long dz = -1; dz <= 1 && !too_common; ++dz) {
                        const auto *in = edges.in_cell({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                        if (!in)
                            continue;
                        for (const SourceEdges::Edge &edge : *in)
                            if (std::fabs(edge.vector[0] - vector[0]) <= vector_tolerance &&
                                std::fabs(edge.vector[1] - vector[1]) <= vector_tolerance &&
                                std::fabs(edge.vector[2] - vector[2]) <= vector_tolerance) {
                                partners.push_back(&edge);
                                if (partners.size() > common_vector)
                                    break;
                            }
                        too_common = partners.size() > common_vector;
                    }
            if (too_common)
                continue;
            // One vote per shift and edge, however many source edges give it.
            std::set<std::array<long long, 3>> given;
            for (const SourceEdges::Edge *edge : partners) {
                const std::array<double, 3> shift{edge->start[0] - from[0], edge->start[1] - from[1],
                                                  edge->start[2] - from[2]};
                std::array<long long, 3> key{};
                for (int i = 0; i < 3; ++i)
                    key[i] = static_cast<long long>(std::llround(shift[i] / step));
                if (!given.insert(key).second)
                    continue;
                Vote &vote = votes[key];
                if (vote.votes++ == 0)
                    vote.shift = shift;
            }
        }
    }
    std::vector<std::pair<std::size_t, std::array<double, 3>>> ranked;
    for (const auto &[key, vote] : votes)
        if (vote.votes >= 3)
            ranked.push_back({vote.votes, vote.shift});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::array<double, 3>> shifts;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i)
        shifts.push_back(ranked[i].second);
    return shifts;
}

std::vector<std::array<double, 3>> box_shifts(const BoxEnds &destination, const BoxEnds &source,
                                              const Placement &placement) {
    std::array<double, 3> placed_low, placed_high, source_low, source_high;
    for (int i = 0; i < 3; ++i) {
        const int axis = placement.axis[i];
        const double factor = placement.scale * placement.sign[i];
        const double low = factor * (static_cast<double>(destination.low[axis]) - placement.destination_centre[axis]);
        const double high = factor * (static_cast<double>(destination.high[axis]) - placement.destination_centre[axis]);
        placed_low[i] = std::min(low, high);
        placed_high[i] = std::max(low, high);
        source_low[i] = static_cast<double>(source.low[i]) - placement.source_centre[i];
        source_high[i] = static_cast<double>(source.high[i]) - placement.source_centre[i];
    }
    // Per axis: centres together (0), low ends together, high ends together;
    // an option within float noise of one before it is the same option.
    std::array<std::vector<double>, 3> options;
    for (int i = 0; i < 3; ++i) {
        options[i] = {0.0};
        const double size = std::max(source_high[i] - source_low[i], placed_high[i] - placed_low[i]);
        for (double option : {source_low[i] - placed_low[i], source_high[i] - placed_high[i]}) {
            if (!std::isfinite(option))
                continue;
            bool seen = false;
            for (double earlier : options[i])
                seen = seen || std::fabs(option - earlier) <= 1e-6 * (1.0 + size);
            if (!seen)
                options[i].push_back(option);
        }
    }
    std::vector<std::array<double, 3>> shifts;
    for (std::size_t x = 0; x < options[0].size(); ++x)
        for (std::size_t y = 0; y < options[1].size(); ++y)
            for (std::size_t z = 0; z < options[2].size(); ++z)
                if (x + y + z > 0)
                    shifts.push_back({options[0][x], options[1][y], options[2][z]});
    return shifts;
}

} // namespace matching
