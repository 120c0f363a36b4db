// Pairing destination positions with source vertices by distance, for a
// placement (a rotation by other than quarter turns) whose rounding noise
// keeps snapped values apart: a destination vertex takes the position number
// of the nearest source vertex within a tolerance tied to the meshes' own
// precision. A uniform grid of cells over the source's vertices answers
// "which source vertex lies within r of this point".
#pragma once

#include "host/host.h"
#include "matching/placement.h"
#include "matching/position_index.h"

#include <array>
#include <cstdint>
#include <vector>

namespace matching {

constexpr std::uint32_t no_vertex = 0xFFFFFFFFu;

// The source's vertices, around centre, in cubic cells of the given width:
// one vertex of each point, and at most 4 points of each of positions'
// numbers (so that no cell is crowded by copies, however many a file has);
// vertices with a coordinate that is not finite, or too far out to be
// counted in cells, are left out. Memory: about 13 bytes per vertex and 64
// per distinct position.
class VertexGrid {
public:
    VertexGrid(const host::Mesh &source, const PositionIndex &positions, const std::array<float, 3> &centre,
               double cell);

    // The source vertex nearest p (around the centre) within radius, which is
    // at most half a cell; no_vertex when none is. *distance (when given) is
    // set to its distance. Looks into p's cell and those of its neighbours
    // that lie within radius: 1 to 8 cells.
    std::uint32_t nearest(const std::array<double, 3> &p, double radius, double *distance = nullptr) const;

    // The source vertex's position around the centre.
    std::array<double, 3> centred(std::uint32_t vertex) const;

private:
    struct Cell {
        std::array<std::int64_t, 3> key;
        std::uint32_t begin, end; // a run of order_; end == 0: an empty slot
    };
    bool cell_of(const std::array<double, 3> &p, std::array<std::int64_t, 3> &key) const;
    const Cell *find(const std::array<std::int64_t, 3> &key) const;

    const host::Mesh &source_;
    std::array<double, 3> centre_;
    double cell_;
    std::vector<std::uint32_t> order_; // vertices by cell
    std::vector<Cell> cells_;          // open addressing
    std::size_t mask_ = 0;
};

// Lengths of the edges of an even sample of at most about 4096 of a mesh's
// faces: the shortest one longer than floor (0 when none is), and the median.
struct EdgeLengths {
    double shortest = 0.0, median = 0.0;
};
EdgeLengths edge_lengths(const host::Mesh &mesh, double floor);

// The float noise of points of a mesh of the given reach (largest absolute
// coordinate, its centre included) after a rotation and scale: what
// separates partners that are the same point, and the rounding of
// coordinates written with six decimals.
double rotation_noise(double source_reach, double destination_reach, double scale);

// The most that positions are paired within: a quarter of the source's
// shortest sampled edge, and at least the noise.
double pairing_tolerance(const EdgeLengths &source_edges, double noise);

// Every destination vertex's source position number under placement: that of
// the nearest source vertex within tolerance (no more than half the grid's
// cell), or no_position. One pass over the destination.
std::vector<std::uint32_t> positions_within(const host::Mesh &destination, const Placement &placement,
                                            const PositionIndex &index, const VertexGrid &grid, double tolerance);

} // namespace matching
