// Lining a destination up with its source by their faces, for when centring
// both on their bounding boxes leaves every position off its partner: the box
// of one was changed (a vertex pulled past it, a part cut off or added), so
// its centre moved though the faces did not. The ends of the boxes, and the
// edges of sampled destination faces (voting for the shifts that lay them on
// source edges of the same vector), and the meshes as they lie propose
// shifts to try.
#pragma once

#include "host/host.h"
#include "matching/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace matching {

// The source's edges (of every face, or of an even sample of at most
// 32 768 faces of a larger mesh), found by their vector within a fraction of
// a grid step. Holds a reference to source.
class SourceEdges {
public:
    explicit SourceEdges(const host::Mesh &source);

    // Calls visit(start, vector) for every edge whose vector lies within
    // tolerance of vector along every axis, start and vector around the
    // source's own centre, until visit returns false.
    template <typename Visit>
    void near(const std::array<double, 3> &vector, double tolerance, Visit visit) const;

    // The source vertex's position around the source's centre.
    std::array<double, 3> centred(std::uint32_t vertex) const;

private:
    struct Edge {
        std::uint64_t cell; // the hash of its vector's cell
        std::uint32_t from, to;
    };
    static std::uint64_t cell_key(const std::array<long long, 3> &cell);
    const host::Mesh &source_;
    std::array<float, 3> centre_;
    std::vector<Edge> edges_;                                                          // by cell
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> cells_; // each cell's run of edges_
};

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
// other than the placement itself (centres together along all three): what
// lines the meshes up when an edit changed one end of an axis but not the
// other. The placement's centres are those of the boxes.
std::vector<std::array<double, 3>> box_shifts(const BoxEnds &destination, const BoxEnds &source,
                                              const Placement &placement);

// The shift under which placement puts every destination point where its
// coordinates, turned and scaled about the origin, lie in the source's frame:
// the meshes as they lie, however their boxes differ.
std::array<double, 3> shift_as_they_lie(const Placement &placement);

// Whether the placed destination's box and the source's have the same extent
// along some axis (within a grid step): a sign that an edit changed the box
// along other axes only, rather than that the meshes differ.
bool an_extent_agrees(const BoxEnds &destination, const BoxEnds &source, const Placement &placement);

// The plug-in's snapping grid step, which shifts and edge vectors are
// counted in.
constexpr double grid_step = 1e-4;

// The cells of a vector are this many grid steps wide.
constexpr double edge_cell_steps = 4.0;

template <typename Visit>
void SourceEdges::near(const std::array<double, 3> &vector, double tolerance, Visit visit) const {
    const double width = edge_cell_steps * grid_step;
    // Along each axis the vector's own cell, and the next one when the vector
    // lies within tolerance of that border.
    std::array<std::array<long long, 2>, 3> cells;
    std::array<int, 3> counts;
    for (int i = 0; i < 3; ++i) {
        const double at = vector[i] / width;
        const long long cell = static_cast<long long>(std::floor(at));
        cells[i][0] = cell;
        counts[i] = 1;
        const double into = (at - static_cast<double>(cell)) * width;
        if (into < tolerance)
            cells[i][counts[i]++] = cell - 1;
        else if (width - into < tolerance)
            cells[i][counts[i]++] = cell + 1;
    }
    for (int x = 0; x < counts[0]; ++x)
        for (int y = 0; y < counts[1]; ++y)
            for (int z = 0; z < counts[2]; ++z) {
                const auto run = cells_.find(cell_key({cells[0][x], cells[1][y], cells[2][z]}));
                if (run == cells_.end())
                    continue;
                for (auto it = edges_.begin() + run->second.first; it != edges_.begin() + run->second.second; ++it) {
                    const std::array<double, 3> start = centred(it->from), end = centred(it->to);
                    const std::array<double, 3> found{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
                    if (std::fabs(found[0] - vector[0]) <= tolerance && std::fabs(found[1] - vector[1]) <= tolerance &&
                        std::fabs(found[2] - vector[2]) <= tolerance && !visit(start, found))
                        return;
                }
            }
}

} // namespace matching
