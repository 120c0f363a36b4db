// The source's faces as cycles of position numbers, indexed so that a
// destination face finds the source faces with the same corners in any
// rotation and either direction, and the faces that touch a position.
#pragma once

#include "matching/position_index.h"

#include <cstdint>
#include <vector>

namespace matching {

// Where a cycle of n corners starts and which way it runs in its canonical
// form: the smallest sequence among its rotations in both directions that
// start at its smallest number.
struct CycleStart {
    std::uint32_t start = 0;
    int step = 1; // +1 or -1
};

// Canonical start of ids[0..n); n may be 0.
CycleStart canonical_start(const std::uint32_t *ids, std::size_t n);
std::uint64_t cycle_hash(const std::uint32_t *ids, std::size_t n, CycleStart start);
// Whether two canonical cycles of n corners are the same sequence.
bool same_cycle(const std::uint32_t *a, CycleStart a_start, const std::uint32_t *b, CycleStart b_start, std::size_t n);
// Index into a cycle of n corners of its k-th corner in canonical order.
inline std::size_t cycle_corner(CycleStart start, std::size_t k, std::size_t n) {
    const std::size_t offset = start.step > 0 ? k : n - k;
    return (start.start + offset) % n;
}

class SourceFaces {
public:
    // Cycles and hashes are worked out on threads threads (0: every core);
    // the index does not depend on it.
    SourceFaces(const host::Mesh &source, const PositionIndex &positions, unsigned threads = 0);

    // The mesh it was made from, which must outlive it.
    const host::Mesh &mesh() const { return *mesh_; }
    std::size_t face_count() const { return offsets_.size() - 1; }
    std::size_t corner_count(std::size_t face) const { return offsets_[face + 1] - offsets_[face]; }
    const std::uint32_t *ids(std::size_t face) const { return ids_.data() + offsets_[face]; }
    bool indexed(std::size_t face) const { return starts_[face].step != 0; }
    CycleStart start(std::size_t face) const { return starts_[face]; }

    // Source faces whose canonical hash is hash, in file order (walk with next()).
    std::uint32_t first_with_hash(std::uint64_t hash) const;
    std::uint32_t next_with_hash(std::uint32_t face) const { return next_[face]; }

    // The triangles, and the faces of 4 corners or more, that have a corner
    // at position, in file order: slots begin..end of triangle_in() or
    // polygon_in(), the range ending early at a slot of no_position.
    struct Slots {
        std::uint32_t begin, end;
    };
    Slots triangle_slots(std::uint32_t position) const { return triangles_.slots(position); }
    Slots polygon_slots(std::uint32_t position) const { return polygons_.slots(position); }
    std::uint32_t triangle_in(std::uint32_t slot) const { return triangles_.faces[slot]; }
    std::uint32_t polygon_in(std::uint32_t slot) const { return polygons_.faces[slot]; }
    std::size_t triangle_slot_count() const { return triangles_.faces.size(); }
    // The number of source positions (one more than the largest number).
    std::size_t position_count_hint() const { return triangles_.offsets.size() - 1; }

private:
    const host::Mesh *mesh_;
    std::vector<std::uint32_t> offsets_, ids_;
    std::vector<CycleStart> starts_; // step 0: a face with a corner at no position
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint32_t> next_;
    struct Slot {
        std::uint64_t hash;
        std::uint32_t face; // no_position: empty
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    // Faces by position, counted, then filled in file order.
    struct Incidence {
        std::vector<std::uint32_t> offsets, faces;
        Slots slots(std::uint32_t position) const { return {offsets[position], offsets[position + 1]}; }
    };
    void index_by_position(Incidence &incidence, std::size_t positions, bool triangles) const;
    Incidence triangles_, polygons_;
};

} // namespace matching
