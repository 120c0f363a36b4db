// Every record the host hands to the plug-in (list node, surface, corner,
// vertex) is allocated with a small header in front of it. The header says who
// owns the record, so that ac_surfacelist_free can tell the plug-in's loose
// copies from an object's own records without any lookup table, and what kind
// it is, so that the record pools can be walked slot by slot: reset() frees
// whatever loose records the plug-in forgot, live_plugin_records() counts
// them, and a large release sweeps the pool for its marked records.
//
// Only pointers that the host itself allocated may be passed to these
// functions: the header is read from just before the record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::detail {

enum class RecordKind : std::uint8_t { node, surface, corner, vertex, raw };

enum class RecordOwner : std::uint8_t {
    object,   // part of a scene object, freed with it
    loose,    // made for the plug-in, freed by ac_surfacelist_free or reset()
    internal, // part of a cached triangulation, freed with its surface
};

// Eight bytes, so that a record costs little more than its own fields: a
// working copy of a mesh is eleven records per triangle.
struct RecordHeader {
    std::uint32_t slot; // index in the registry of loose records allocated on their own
    std::uint16_t tag;  // record_tag while the record is alive
    RecordKind kind;
    std::uint8_t state; // RecordOwner in the low bits, claimed_bit on top
};
static_assert(sizeof(RecordHeader) == 8, "a record header is eight bytes");

// Records are aligned to eight bytes, enough for the plug-in's records.
constexpr std::size_t record_alignment = 8;

constexpr std::uint16_t record_tag = 0x0ac3;
constexpr std::uint8_t claimed_bit = 0x80;

inline RecordHeader *header_of(const void *record) {
    return static_cast<RecordHeader *>(const_cast<void *>(record)) - 1;
}
inline RecordOwner owner_of(const RecordHeader *header) {
    return static_cast<RecordOwner>(header->state & ~claimed_bit);
}
inline void *record_of(RecordHeader *header) { return header + 1; }

std::size_t payload_size(const RecordHeader *header);

// A surface record's cached triangulation, or null: kept in the slot just
// past the surface's own fields.
void *&triangulation_of(RecordHeader *surface_header);

// Raw storage for records. Not malloc: test programs may make large mallocs
// fail, and the host's own records must not fail with them.
void *allocate_bytes(std::size_t bytes);
void release_bytes(void *storage);

// A new record of kind (payload_size bytes for raw), zero-filled unless
// zero_fill is false; null when the heap is exhausted.
void *allocate_record(RecordKind kind, RecordOwner owner, std::size_t raw_size = 0, bool zero_fill = true);

// Makes room for about bytes of owner's records before they are made: the
// chunks are taken at once and their pages touched on threads threads, so
// that the system's clearing of fresh pages is shared out rather than met one
// page fault at a time by the thread that fills them. Room left unused is
// given back with the pool. Nothing where records are allocated one by one.
void reserve_records(RecordOwner owner, std::size_t bytes, unsigned threads);
// The room a record of kind takes in a pool.
std::size_t pooled_record_bytes(RecordKind kind);

// Frees one record (and a surface's cached triangulation).
void free_record(void *record);

// Sets a loose record's claimed_bit, for free_claimed_records.
void claim_record(RecordHeader *header);

// Frees the count loose records whose claimed_bit is set, all at once:
// cheaper than one free_record each when they are a good part of all loose
// records. records lists them only when count < loose_record_count() / 8, the
// case in which they are freed one by one; otherwise it is not read. Null
// records: not listed (there was no memory to), so swept for in any case.
void free_claimed_records(void *const *records, std::size_t count);

// Lays a record of kind out inside a block the caller owns (used for
// triangulations); placed_record_bytes is the room it takes there.
void *place_record(void *storage, RecordKind kind);
std::size_t placed_record_bytes(RecordKind kind);

// True only for a live surface record in the record pools: then its fields
// may be read for prefetching even where the caller was not told what the
// pointer is. Always false where records are allocated one by one.
bool is_pooled_surface(const void *record);

std::size_t loose_record_count();
void free_all_loose_records();

// Triangulation cache of a surface record (implemented with the triangulation).
void release_triangulation(void *block);

} // namespace host::detail
