// Lining a destination up with its source by their faces, for when centring
// both on their bounding boxes leaves every position off its partner: the box
// of one was changed (a vertex pulled past it, a part cut off or added), so
// its centre moved though the faces did not. The ends of the boxes, and the
// edges of sampled destination faces (voting for the shifts that lay them on
// source edges of the same vector), propose shifts to try.
#pragma once

#include "host/host.h"
#include "matching/placement.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace matching {

// The source's edges, found by their vector within a step of the grid.
class SourceEdges {
public:
    explicit SourceEdges(const host::Mesh &source);

    struct Edge {
        std::array<double, 3> start, vector; // around the source's own centre
    };
    // The edges whose vector lies in the grid cell cell, or null.
    const std::vector<Edge> *in_cell(const std::array<long long, 3> &cell) const;

private:
    struct CellHash {
        std::size_t operator()(const std::array<long long, 3> &cell) const;
    };
    std::unordered_map<std::array<long long, 3>, std::vector<Edge>, CellHash> cells_;
};

// The grid cell of a vector: its coordinates in steps of the plug-in's grid,
// rounded down; each coordinate must lie within 1e12 of zero.
std::array<long long, 3> vector_cell(const std::array<double, 3> &vector);

// Up to count shifts that lay the edges of the given destination faces,
// placed by placement (its own shift left out), on source edges of the same
// vector; the shift most edges agree on first, and only shifts that at least
// three edges agree on. An edge whose vector many source edges share (a
// regular grid's) votes for none.
std::vector<std::array<double, 3>> candidate_shifts(const host::Mesh &destination,
                                                    const std::vector<std::uint32_t> &faces, const SourceEdges &edges,
                                                    Placement placement, std::size_t count);

// A mesh's bounding box: the least and greatest coordinate along each axis.
struct BoxEnds {
    std::array<float, 3> low{}, high{};
};

// The shifts that put the destination's box, placed by placement (its own
// shift left out), on the source's by one end or the centre along each axis,
// other than by the centre along all three: what lines the meshes up when an
// edit changed one end of an axis but not the other. The placement's centres
// are those of the boxes.
std::vector<std::array<double, 3>> box_shifts(const BoxEnds &destination, const BoxEnds &source,
                                              const Placement &placement);

} // namespace matching
