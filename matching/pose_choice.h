// Telling apart poses that pair a destination's vertices equally well (a
// symmetric mesh pairs under a turn and a mirror alike): exporters keep a
// mesh's vertex and face order, so the true pose is the one under which the
// paired vertices and faces follow the source's own numbering.
#pragma once

#include "matching/position_index.h"
#include "matching/source_faces.h"

#include <cstdint>
#include <vector>

namespace matching {

// The share of the order kept, from 0 (none) to 1 (all). Each of the two is
// the lesser of a local and a global measure: of sampled neighbours i, i+1
// (vertex or face numbers) the share whose partners are neighbours too, in
// the same direction; and of all pairs of sampled partners, the share in the
// destination's order (Kendall's concordance). The local measure misses rows
// laid out in reverse order, the global one a row reversed in place.
struct OrderAgreement {
    double vertices = 0.0;
    double faces = 0.0;
    double best() const { return vertices > faces ? vertices : faces; }
};

// Orders that count as clearly kept: the best pose's agreement at least
// kept_order, and every other pose's at least clear_margin below it.
constexpr double kept_order = 0.75;
constexpr double clear_margin = 0.25;

// The destination vertices i of the sampled neighbour pairs (i, i + 1):
// at most pairs of them, spread evenly.
std::vector<std::uint32_t> sampled_vertex_pairs(const host::Mesh &destination, std::size_t pairs);

// The source's vertices grouped by their position number: which source
// vertices a paired destination vertex may stand for.
class SourceVertices {
public:
    SourceVertices(const host::Mesh &source, const PositionIndex &index);
    const std::uint32_t *at(std::uint32_t position, std::size_t &count) const;
    std::size_t source_vertex_count() const { return source_vertex_count_; }

private:
    std::vector<std::uint32_t> offsets_, vertices_;
    std::size_t source_vertex_count_ = 0;
};

// How well a pose keeps the files' order. positions holds the source
// position of every destination vertex that vertex_pairs (and pairs + 1) and
// the corners of face_pairs (and pairs + 1) use, under that pose.
OrderAgreement order_agreement(const host::Mesh &destination, const std::vector<std::uint32_t> &vertex_pairs,
                               const std::vector<std::uint32_t> &face_pairs,
                               const std::vector<std::uint32_t> &positions, const PositionIndex &index,
                               const SourceVertices &source_vertices, const SourceFaces &source_faces);

// The share of pairs of values (no_position left out) in increasing order,
// among the pairs of unequal values; 0 for fewer than two.
double concordance(std::vector<std::uint32_t> values);

} // namespace matching
