// Snapped corner positions, numbered: equal snapped positions of the source
// get one number, and a destination position is looked up by its snapped
// value under a placement. Hashing exact values, never a nearest search.
#pragma once

#include "host/host.h"
#include "matching/placement.h"

#include <array>
#include <cstdint>
#include <vector>

namespace matching {

constexpr std::uint32_t no_position = 0xFFFFFFFFu;

// Three snapped floats, by their bits (-0 stored as +0, so that they compare
// as the plug-in compares them). valid is false when a coordinate is NaN.
struct SnappedKey {
    std::array<std::uint32_t, 3> bits;
    bool valid;
};

SnappedKey snapped_key(float x, float y, float z);

// Open addressing over the source's snapped positions.
class PositionIndex {
public:
    // Numbers every vertex of source by its position snapped around the
    // source's own centre (by the plug-in's rule); numbers are dense from 0,
    // in vertex order. Snapped on threads threads (0: every core).
    explicit PositionIndex(const host::Mesh &source, unsigned threads = 0);

    // The source vertex's position number; no_position for a NaN vertex.
    std::uint32_t source_position(std::size_t vertex) const { return source_positions_[vertex]; }
    std::size_t position_count() const { return count_; }

    // The number of the source position that destination point p reaches
    // under placement, or no_position. A coordinate within float noise of a
    // half step of the grid may have been rounded either way on either side:
    // when the snapped point is not a source position, the other rounding of
    // such coordinates is tried too, and *either_way (when given) is set.
    std::uint32_t find(const std::array<float, 3> &p, const Placement &placement, bool *either_way = nullptr) const;
    // Every destination vertex's position number under placement; *either_way
    // counts the vertices found only by the other rounding. Looked up on
    // threads threads (0: every core); the numbers do not depend on it.
    std::vector<std::uint32_t> find_all(const host::Mesh &destination, const Placement &placement,
                                        std::size_t *either_way = nullptr, unsigned threads = 0) const;

private:
    struct Slot {
        std::array<std::uint32_t, 3> bits;
        std::uint32_t position; // no_position: empty
    };
    std::uint32_t lookup(const SnappedKey &key) const;
    std::uint32_t insert(const SnappedKey &key);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> source_positions_;
};

} // namespace matching
