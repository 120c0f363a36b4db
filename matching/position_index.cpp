/*
 * Gives snapped positions integer numbers through a hash table keyed on float bits. The
 * constructor snaps the source's vertices in parallel but inserts them serially, which makes the
 * numbers follow vertex order. find snaps a destination point under a placement and looks it up in
 * the same table, trying neighbouring roundings only after the exact key fails. The table is not
 * changed after construction, so find_all can read it from several threads without locks.
 */
#include "matching/position_index.h"

#include "host/concurrent_tasks.h"
#include "plugin/geometry_rules.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace matching {
namespace {

// Keys are compared by bits, which agrees with comparing floats only because zeros are merged here
// and NaN is flagged by snapped_key.
std::uint32_t float_bits(float value) {
    if (value == 0.0f)
        value = 0.0f; // -0 and +0 are one position to the plug-in
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::size_t hash_key(const std::array<std::uint32_t, 3> &bits) {
    std::uint64_t h = bits[0] * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (bits[1] * 0xBF58476D1CE4E5B9ull);
    h ^= (h >> 31) ^ (bits[2] * 0x94D049BB133111EBull);
    // The table's mask keeps only the low bits, so the high half, where the multiplications carry
    // much of the mixing, is folded down.
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

} // namespace

SnappedKey snapped_key(float x, float y, float z) {
    SnappedKey key;
    key.valid = !std::isnan(x) && !std::isnan(y) && !std::isnan(z);
    key.bits = {float_bits(x), float_bits(y), float_bits(z)};
    return key;
}

PositionIndex::PositionIndex(const host::Mesh &source, unsigned threads) {
    const std::size_t count = source.vertices.size();
    // A power of two, so that the mask can replace a remainder, and at least twice the vertex
    // count: 20 vertices give 64 slots. The table is thus at most half full, which insert and
    // lookup rely on to reach an empty slot, as it never grows.
    std::size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    slots_.assign(capacity, Slot{{0, 0, 0}, no_position});
    mask_ = capacity - 1;
    const std::array<float, 3> centre = mesh_centre(source);
    // The snapped keys on every core; the numbering below takes them in
    // order, with the slot of a key some way ahead fetched early.
    std::vector<SnappedKey> keys(count);
    host::run_in_ranges(count, threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto &v = source.vertices[i];
            keys[i] = snapped_key(snap_coordinate(v[0], centre[0]), snap_coordinate(v[1], centre[1]),
                                  snap_coordinate(v[2], centre[2]));
        }
    });
    constexpr std::size_t ahead = 16;
    source_positions_.resize(count);
    // Kept serial: a number is handed out at a position's first vertex, so another order of
    // insertion would change the numbering.
    for (std::size_t i = 0; i < count; ++i) {
        if (i + ahead < count)
            __builtin_prefetch(&slots_[hash_key(keys[i + ahead].bits) & mask_]);
        source_positions_[i] = keys[i].valid ? insert(keys[i]) : no_position;
    }
}

std::uint32_t PositionIndex::insert(const SnappedKey &key) {
    for (std::size_t i = hash_key(key.bits) & mask_;; i = (i + 1) & mask_) {
        Slot &slot = slots_[i];
        // Emptiness is told by position, not by the bits: an empty slot has zero bits, which are
        // also the key of the point at the centre.
        if (slot.position == no_position) {
            slot.bits = key.bits;
            slot.position = static_cast<std::uint32_t>(count_++);
            return slot.position;
        }
        if (slot.bits == key.bits)
            return slot.position;
    }
}

std::uint32_t PositionIndex::lookup(const SnappedKey &key) const {
    if (!key.valid)
        return no_position;
    for (std::size_t i = hash_key(key.bits) & mask_;; i = (i + 1) & mask_) {
        const Slot &slot = slots_[i];
        // One return serves both ends of the search, because an empty slot already holds
        // no_position.
        if (slot.position == no_position || slot.bits == key.bits)
            return slot.position;
    }
}

std::uint32_t PositionIndex::find(const std::array<float, 3> &p, const Placement &placement, bool *either_way) const {
    std::array<double, 3> offset;
    std::array<std::array<float, 2>, 3> snapped;
    std::array<int, 3> choices;
    for (int i = 0; i < 3; ++i) {
        offset[i] = placement.centred(p, i);
        snapped[i][0] = snap_offset(offset[i]);
        choices[i] = 1;
    }
    // The exact key goes first, so that a point with a direct match is never moved to a
    // neighbouring position.
    const std::uint32_t exact = lookup(snapped_key(snapped[0][0], snapped[1][0], snapped[2][0]));
    if (exact != no_position)
        return exact;
    // The noise of both sides' float coordinates and of the centres, and the
    // rounding of coordinates that exporters write with six decimals.
    for (int i = 0; i < 3; ++i) {
        const int axis = placement.axis[i];
        // Magnitudes are summed because float error grows with the coordinates, not with their
        // difference. At size 10 and scale 1 the noise is about 4.8e-6 + 1e-6 = 5.8e-6; at size
        // 1000 the cap of 4.5e-5 applies.
        const double size = std::fabs(offset[i]) + std::fabs(static_cast<double>(placement.source_centre[i])) +
                            placement.scale * (std::fabs(static_cast<double>(p[axis])) +
                                               std::fabs(static_cast<double>(placement.destination_centre[axis])));
        // Below half a step, so that at most one other rounding is possible.
        const double noise = std::min(4.0 * FLT_EPSILON * size + 5e-7 * (1.0 + placement.scale), 0.45e-4);
        // Snapping both ends of the noise interval shows whether a rounding boundary lies within
        // it; if neither end differs, the coordinate keeps its single choice.
        const float below = snap_offset(offset[i] - noise), above = snap_offset(offset[i] + noise);
        if (below != snapped[i][0] || above != snapped[i][0])
            snapped[i][choices[i]++] = below != snapped[i][0] ? below : above;
    }
    for (int x = 0; x < choices[0]; ++x)
        for (int y = 0; y < choices[1]; ++y)
            for (int z = 0; z < choices[2]; ++z) {
                // This combination is the exact key that already failed. At most seven others
                // remain, and none when no coordinate is near a boundary; the first hit wins.
                if (x + y + z == 0)
                    continue;
                const std::uint32_t found = lookup(snapped_key(snapped[0][x], snapped[1][y], snapped[2][z]));
                if (found != no_position) {
                    // Only ever set to true, so the caller has to clear it beforehand.
                    if (either_way)
                        *either_way = true;
                    return found;
                }
            }
    return no_position;
}

std::vector<std::uint32_t> PositionIndex::find_all(const host::Mesh &destination, const Placement &placement,
                                                   std::size_t *either_way, unsigned threads) const {
    const std::size_t count = destination.vertices.size();
    constexpr std::size_t least = 16384;
    std::vector<std::uint32_t> positions(count);
    // One counter per range, so that threads do not write to a shared one. The arguments must
    // match those of the run below for part to stay within the vector.
    std::vector<std::size_t> other_roundings(host::range_count(count, threads, least), 0);
    host::run_in_numbered_ranges(count, threads, least, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t v = begin; v < end; ++v) {
            bool other_rounding = false;
            positions[v] = find(destination.vertices[v], placement, &other_rounding);
            other_roundings[part] += other_rounding;
        }
    });
    // Added to what the caller's counter already holds, so it needs a starting value.
    if (either_way)
        for (std::size_t n : other_roundings)
            *either_way += n;
    return positions;
}

} // namespace matching
