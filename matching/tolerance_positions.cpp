/*
 * Finds, for each destination vertex, the nearest source vertex within a tolerance and reports
 * that vertex's position number. VertexGrid hashes source vertices into cubic cells around the
 * source's centre, and nearest searches the few cells a small radius can reach. positions_within
 * runs that search over a whole mesh under a placement. The remaining functions derive a tolerance
 * from sampled edge lengths and the rounding error expected of float coordinates.
 */
#include "matching/tolerance_positions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace matching {
namespace {

// Negative cell numbers become unsigned before multiplying, where wrapping is well defined. The
// last fold brings high bits down, because the mask keeps only low ones.
std::size_t hash_cell(const std::array<std::int64_t, 3> &key) {
    std::uint64_t h = static_cast<std::uint64_t>(key[0]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (static_cast<std::uint64_t>(key[1]) * 0xBF58476D1CE4E5B9ull);
    h ^= (h >> 31) ^ (static_cast<std::uint64_t>(key[2]) * 0x94D049BB133111EBull);
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

bool same_cell(const std::array<std::int64_t, 3> &a, const std::array<std::int64_t, 3> &b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Distinct points that the plug-in snaps to one position are kept up to
// this many (copies of one point once): a file's copies never crowd a cell.
constexpr std::uint8_t max_per_position = 4;

// Cells are counted in 64-bit integers: a coordinate beyond this many cells
// from the centre is left out rather than converted.
constexpr double max_cells = 1e15;

} // namespace

// A cell size that is zero, negative, NaN or infinite is replaced by 1, so that cell_of can always
// divide by it.
VertexGrid::VertexGrid(const host::Mesh &source, const PositionIndex &positions, const std::array<float, 3> &centre,
                       double cell)
    : source_(source), centre_{centre[0], centre[1], centre[2]}, cell_(cell > 0.0 && std::isfinite(cell) ? cell : 1.0) {
    const std::size_t count = source.vertices.size();
    std::size_t capacity = 16;
    while (capacity < 2 * positions.position_count())
        capacity *= 2;
    // How many vertices of each position are in, and its first one's number.
    std::vector<std::uint8_t> taken(positions.position_count(), 0);
    std::vector<std::uint32_t> first(positions.position_count(), no_vertex);
    cells_.assign(capacity, Cell{{0, 0, 0}, 0, 0});
    mask_ = capacity - 1;
    // Counted first, then each cell's run laid out in order: no sort, and
    // the vertices of a cell in file order.
    std::vector<std::uint32_t> slot_of(count, no_vertex);
    for (std::size_t v = 0; v < count; ++v) {
        const std::uint32_t position = positions.source_position(v);
        std::array<std::int64_t, 3> key;
        // The no_position test must come first, since that value cannot index taken or first. A
        // vertex counts towards its position's limit only once it has also passed cell_of.
        if (position == no_position || taken[position] == max_per_position ||
            (taken[position] > 0 && source.vertices[first[position]] == source.vertices[v]) ||
            !cell_of(centred(static_cast<std::uint32_t>(v)), key))
            continue;
        if (taken[position]++ == 0)
            first[position] = static_cast<std::uint32_t>(v);
        for (std::size_t i = hash_cell(key) & mask_;; i = (i + 1) & mask_) {
            Cell &slot = cells_[i];
            // During this pass end holds the cell's vertex count, and 0 marks an empty slot.
            if (slot.end == 0) {
                slot.key = key;
                slot.end = 1;
                slot_of[v] = static_cast<std::uint32_t>(i);
                break;
            }
            if (same_cell(slot.key, key)) {
                ++slot.end;
                slot_of[v] = static_cast<std::uint32_t>(i);
                break;
            }
        }
    }
    std::uint32_t running = 0;
    for (Cell &slot : cells_)
        if (slot.end > 0) {
            // The count is saved before end is reused as a write cursor. Cells of 2 and 3 vertices
            // begin at 0 and 2.
            const std::uint32_t size = slot.end;
            slot.begin = slot.end = running;
            running += size;
        }
    order_.resize(running);
    // Filling moves each end up to begin plus the cell's size: 2 and 5 in that example. An
    // occupied cell thus ends above 0 again, which find relies on to tell it from an empty slot.
    for (std::size_t v = 0; v < count; ++v)
        if (slot_of[v] != no_vertex)
            order_[cells_[slot_of[v]].end++] = static_cast<std::uint32_t>(v);
}

std::array<double, 3> VertexGrid::centred(std::uint32_t vertex) const {
    const auto &v = source_.vertices[vertex];
    return {static_cast<double>(v[0]) - centre_[0], static_cast<double>(v[1]) - centre_[1],
            static_cast<double>(v[2]) - centre_[2]};
}

// Rounds down rather than towards zero, so -0.2 falls in cell -1 and cell 0 is no wider than the
// rest. On false, key may be partly written and must not be used.
bool VertexGrid::cell_of(const std::array<double, 3> &p, std::array<std::int64_t, 3> &key) const {
    for (int i = 0; i < 3; ++i) {
        const double at = std::floor(p[i] / cell_);
        // Written as a negated comparison so that NaN, which fails every comparison, is refused as
        // well.
        if (!(std::fabs(at) < max_cells))
            return false; // NaN, infinite or too far out
        key[i] = static_cast<std::int64_t>(at);
    }
    return true;
}

const VertexGrid::Cell *VertexGrid::find(const std::array<std::int64_t, 3> &key) const {
    for (std::size_t i = hash_cell(key) & mask_;; i = (i + 1) & mask_) {
        const Cell &slot = cells_[i];
        if (slot.end == 0)
            return nullptr;
        if (same_cell(slot.key, key))
            return &slot;
    }
}

// Returns no_vertex when nothing is in reach, and then leaves distance untouched.
std::uint32_t VertexGrid::nearest(const std::array<double, 3> &p, double radius, double *distance) const {
    std::array<std::int64_t, 3> key;
    if (!cell_of(p, key))
        return no_vertex;
    // A larger radius is cut to half a cell without notice, so a wider search needs a grid built
    // with larger cells. The cap is what limits the search to two cells per axis, eight in all.
    radius = std::min(radius, 0.5 * cell_);
    // Within radius (at most half a cell) of p along an axis lie p's own
    // cell and, when p is that near its border, the neighbour beyond it.
    std::array<std::int64_t, 3> other;
    std::array<bool, 3> near_border;
    // With cells 1 wide, a radius of 0.25 and p at 2.9, the own cell is 2, the neighbour is 3, and
    // the border 0.1 away is near enough to search it.
    for (int i = 0; i < 3; ++i) {
        const double into = p[i] - static_cast<double>(key[i]) * cell_;
        other[i] = into < 0.5 * cell_ ? key[i] - 1 : key[i] + 1;
        near_border[i] = into < radius || cell_ - into < radius;
    }
    // Distances are compared squared. Starting at the radius itself, with the test for nothing
    // found yet, accepts a vertex lying exactly that far away.
    double best = radius * radius;
    std::uint32_t found = no_vertex;
    // Each bit of corner picks the own cell or the neighbour along one axis; 0 is p's own cell.
    for (int corner = 0; corner < 8; ++corner) {
        if (((corner & 1) && !near_border[0]) || ((corner & 2) && !near_border[1]) || ((corner & 4) && !near_border[2]))
            continue;
        const std::array<std::int64_t, 3> at{corner & 1 ? other[0] : key[0], corner & 2 ? other[1] : key[1],
                                             corner & 4 ? other[2] : key[2]};
        const Cell *cell = find(at);
        if (!cell)
            continue;
        // Numbers rise within a cell but not from one visited cell to the next, so ties are
        // settled by comparing vertex numbers.
        for (std::uint32_t k = cell->begin; k < cell->end; ++k) {
            const std::array<double, 3> q = centred(order_[k]);
            const double d =
                (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
            // The first in file order among equally near ones.
            if (d < best || (d == best && (found == no_vertex || order_[k] < found))) {
                best = d;
                found = order_[k];
            }
        }
    }
    if (distance && found != no_vertex)
        *distance = std::sqrt(best);
    return found;
}

// Edges no longer than floor are kept out of shortest, so collapsed edges cannot drag it to zero,
// but they still count towards the median.
EdgeLengths edge_lengths(const host::Mesh &mesh, double floor) {
    EdgeLengths lengths;
    std::vector<double> sampled;
    // Meshes under 8192 faces are read in full; one of 10 000 faces has every second face read.
    const std::size_t step = std::max<std::size_t>(1, mesh.faces.size() / 4096);
    double shortest = HUGE_VAL;
    for (std::size_t f = 0; f < mesh.faces.size(); f += step) {
        const auto &corners = mesh.faces[f].corners;
        if (corners.size() < 2)
            continue;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const int a = corners[k].vertex, b = corners[(k + 1) % corners.size()].vertex;
            if (a < 0 || b < 0 || static_cast<std::size_t>(std::max(a, b)) >= mesh.vertices.size())
                continue;
            const auto &p = mesh.vertices[static_cast<std::size_t>(a)], &q = mesh.vertices[static_cast<std::size_t>(b)];
            const double length = std::sqrt((static_cast<double>(p[0]) - q[0]) * (static_cast<double>(p[0]) - q[0]) +
                                            (static_cast<double>(p[1]) - q[1]) * (static_cast<double>(p[1]) - q[1]) +
                                            (static_cast<double>(p[2]) - q[2]) * (static_cast<double>(p[2]) - q[2]));
            // A NaN would also break the ordering that nth_element needs.
            if (!std::isfinite(length))
                continue;
            if (length > floor && length < shortest)
                shortest = length;
            sampled.push_back(length);
        }
    }
    // 0 means that no sampled edge was longer than floor.
    lengths.shortest = shortest == HUGE_VAL ? 0.0 : shortest;
    if (!sampled.empty()) {
        // Only the middle element is put in place, which is cheaper than a full sort. For an even
        // count it is the upper of the two middle ones.
        std::nth_element(sampled.begin(), sampled.begin() + sampled.size() / 2, sampled.end());
        lengths.median = sampled[sampled.size() / 2];
    }
    return lengths;
}

// The error grows with distance from the origin of each frame, the destination's reach being
// scaled to source size first. Reaches of 100 and 50 at scale 2 give about 1.92e-4.
double rotation_noise(double source_reach, double destination_reach, double scale) {
    return 8.0 * FLT_EPSILON * (source_reach + scale * destination_reach) + 5e-7 * (1.0 + scale);
}

// A point within a quarter of an edge's length from one end is at least three quarters from the
// other, so the two ends stay distinct. Noise wins when it is larger, or when shortest is 0. A
// shortest edge of 0.02 with noise 0.0002 gives 0.005.
double pairing_tolerance(const EdgeLengths &source_edges, double noise) {
    return std::max(noise, 0.25 * source_edges.shortest);
}

// The result has one entry per destination vertex, in the same order, with no_position where none
// is in reach. index and grid must come from the same source mesh, as the grid's vertex number is
// looked up in index.
std::vector<std::uint32_t> positions_within(const host::Mesh &destination, const Placement &placement,
                                            const PositionIndex &index, const VertexGrid &grid, double tolerance) {
    std::vector<std::uint32_t> positions;
    positions.reserve(destination.vertices.size());
    for (const auto &v : destination.vertices) {
        const std::array<double, 3> p{placement.centred(v, 0), placement.centred(v, 1), placement.centred(v, 2)};
        const std::uint32_t found = grid.nearest(p, tolerance);
        positions.push_back(found == no_vertex ? no_position : index.source_position(found));
    }
    return positions;
}

} // namespace matching
