/*
 * Gives each source face a hash that is the same whichever corner the face starts at and whichever
 * way it winds. The constructor fills position numbers, canonical starts and hashes in parallel,
 * then builds on one thread a table of faces chained by hash and two lists of faces by position,
 * one for triangles and one for larger faces. A caller hashes its own cycle from its
 * canonical_start and walks the chain from first_with_hash. It must still confirm each face by
 * corner count and same_cycle, because a chain is joined by hash alone.
 */
#include "matching/source_faces.h"

#include "host/concurrent_tasks.h"

namespace matching {
namespace {

// Each xor-shift and odd multiplication is reversible, so different inputs never give the same
// output. Collisions in cycle_hash come only from folding several numbers into one.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// -1, 0 or 1: the cycle read from a against the cycle read from b.
int compare_readings(const std::uint32_t *ids, std::size_t n, CycleStart a, CycleStart b) {
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t x = ids[cycle_corner(a, k, n)], y = ids[cycle_corner(b, k, n)];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

// Tries both directions from every corner that holds the smallest number, as that number may occur
// more than once. For 5 2 9 4 the readings from corner 1 are 2 9 4 5 and 2 5 4 9; the second is
// smaller, so the result is start 1, step -1.
CycleStart canonical_start(const std::uint32_t *ids, std::size_t n) {
    CycleStart best;
    if (n == 0)
        return best;
    std::uint32_t smallest = ids[0];
    for (std::size_t k = 1; k < n; ++k)
        if (ids[k] < smallest)
            smallest = ids[k];
    bool found = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (ids[k] != smallest)
            continue;
        for (int step : {1, -1}) {
            const CycleStart candidate{static_cast<std::uint32_t>(k), step};
            // Strictly less, so when a symmetric cycle gives equal readings the first one tried
            // stays.
            if (!found || compare_readings(ids, n, candidate, best) < 0) {
                best = candidate;
                found = true;
            }
        }
    }
    return best;
}

// The result depends on order, so equal cycles hash alike only when start is canonical for both.
// The corner count seeds the hash.
std::uint64_t cycle_hash(const std::uint32_t *ids, std::size_t n, CycleStart start) {
    std::uint64_t h = mix(n + 0x51ED27ull);
    for (std::size_t k = 0; k < n; ++k)
        h = mix(h ^ (ids[cycle_corner(start, k, n)] + 0x9E3779B97F4A7C15ull));
    return h;
}

// The caller must already know that both cycles have n corners; a longer one would be compared
// only in part.
bool same_cycle(const std::uint32_t *a, CycleStart a_start, const std::uint32_t *b, CycleStart b_start, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        if (a[cycle_corner(a_start, k, n)] != b[cycle_corner(b_start, k, n)])
            return false;
    return true;
}

SourceFaces::SourceFaces(const host::Mesh &source, const PositionIndex &positions, unsigned threads)
    : mesh_(&source) {
    const std::size_t faces = source.faces.size();
    // One entry more than there are faces, so the last face also has an end: faces of 3 and 4
    // corners give 0, 3, 7.
    offsets_.reserve(faces + 1);
    offsets_.push_back(0);
    std::size_t corners = 0;
    for (const host::Face &face : source.faces)
        offsets_.push_back(static_cast<std::uint32_t>(corners += face.corners.size()));
    ids_.resize(corners);
    starts_.resize(faces);
    hashes_.resize(faces);
    // Each face's cycle on its own; only the table below takes them in turn.
    host::run_in_ranges(faces, threads, 8192, [&](std::size_t begin, std::size_t end) {
        // Each range writes only its own faces' parts of arrays already at full size, so the
        // threads need no lock.
        for (std::size_t f = begin; f < end; ++f) {
            std::uint32_t *face_ids = ids_.data() + offsets_[f];
            bool complete = true;
            for (const host::Corner &corner : source.faces[f].corners) {
                const std::uint32_t id = positions.source_position(static_cast<std::size_t>(corner.vertex));
                *face_ids++ = id;
                // The loop goes on after a missing position, because index_by_position still reads
                // the face's other corners.
                complete = complete && id != no_position;
            }
            if (!complete) {
                starts_[f] = CycleStart{0, 0};
                continue;
            }
            starts_[f] = canonical_start(ids(f), corner_count(f));
            hashes_[f] = cycle_hash(ids(f), corner_count(f), starts_[f]);
        }
    });

    next_.assign(faces, no_position);
    std::size_t capacity = 16;
    // A power of two lets mask_ stand in for a remainder, and at least twice the face count leaves
    // empty slots to end every probe. 10 faces get 32 slots.
    while (capacity < 2 * faces)
        capacity *= 2;
    slots_.assign(capacity, Slot{0, no_position});
    mask_ = capacity - 1;
    // Faces go in from the last, each at the head of its hash's chain, so
    // that every chain runs in file order. The table is far larger than the
    // caches: the slot of a face some way ahead is fetched early.
    constexpr std::size_t ahead = 16;
    for (std::size_t f = faces; f-- > 0;) {
        if (f >= ahead)
            __builtin_prefetch(&slots_[hashes_[f - ahead] & mask_]);
        if (!indexed(f))
            continue;
        for (std::size_t i = hashes_[f] & mask_;; i = (i + 1) & mask_) {
            Slot &slot = slots_[i];
            if (slot.face == no_position) {
                slot = Slot{hashes_[f], static_cast<std::uint32_t>(f)};
                break;
            }
            // Faces with equal hashes share one slot even if their cycles differ; the old head
            // becomes the successor of f.
            if (slot.hash == hashes_[f]) {
                next_[f] = slot.face;
                slot.face = static_cast<std::uint32_t>(f);
                break;
            }
        }
    }

    index_by_position(triangles_, positions.position_count(), true);
    index_by_position(polygons_, positions.position_count(), false);
}

// A counting sort in two passes over the faces: count per position, turn the counts into range
// starts, then fill. Faces with a corner at no position are listed too, under the positions they
// do have.
void SourceFaces::index_by_position(Incidence &incidence, std::size_t positions, bool triangles) const {
    const std::size_t faces = face_count();
    auto wanted = [&](std::size_t f) { return (corner_count(f) == 3) == triangles && corner_count(f) >= 3; };
    incidence.offsets.assign(positions + 1, 0);
    for (std::size_t f = 0; f < faces; ++f)
        if (wanted(f))
            for (std::size_t k = 0; k < corner_count(f); ++k)
                if (ids(f)[k] != no_position)
                    ++incidence.offsets[ids(f)[k] + 1];
    // Counts were stored one place up, so summing gives each range's start: counts 2, 0, 3 become
    // 0, 2, 2, 5.
    for (std::size_t p = 0; p < positions; ++p)
        incidence.offsets[p + 1] += incidence.offsets[p];
    incidence.faces.resize(incidence.offsets.back());
    std::vector<std::uint32_t> fill(incidence.offsets.begin(), incidence.offsets.end() - 1);
    for (std::size_t f = 0; f < faces; ++f) {
        if (!wanted(f))
            continue;
        const std::uint32_t *face_ids = ids(f);
        // Faces arrive in order, so a repeat of f can only be the last entry written. Checking
        // that the range is not empty first keeps the look back out of the previous position's
        // range.
        for (std::size_t k = 0; k < corner_count(f); ++k) {
            const std::uint32_t id = face_ids[k];
            // A face with one position at several corners is listed once.
            if (id == no_position || (fill[id] > incidence.offsets[id] && incidence.faces[fill[id] - 1] == f))
                continue;
            incidence.faces[fill[id]++] = static_cast<std::uint32_t>(f);
        }
    }
    // Repeated positions in a face leave gaps at the end of a position's
    // range; marked, so that a walk stops there.
    for (std::size_t p = 0; p < positions; ++p)
        for (std::uint32_t i = fill[p]; i < incidence.offsets[p + 1]; ++i)
            incidence.faces[i] = no_position;
}

// Returns no_position when no face has this hash, since the probe then stops at an empty slot.
std::uint32_t SourceFaces::first_with_hash(std::uint64_t hash) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot &slot = slots_[i];
        if (slot.face == no_position || slot.hash == hash)
            return slot.face;
    }
}

} // namespace matching
