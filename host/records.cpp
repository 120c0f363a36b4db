#include "host/records.h"

#include "plugin/host_interface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace host::detail {
namespace {

// Fixed-size records (nodes, surfaces, corners, vertices) come from pools of
// equal slots carved out of large chunks: a bake makes and frees millions of
// them, and one heap allocation each would cost more than the bake's own
// work. A pool hands its chunks back once its last record is freed. Under
// AddressSanitizer every record is its own allocation, so that a use after
// release still shows.
#if defined(__SANITIZE_ADDRESS__)
#define OVELLINE_RECORD_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVELLINE_RECORD_POOLS 0
#endif
#endif
#ifndef OVELLINE_RECORD_POOLS
#define OVELLINE_RECORD_POOLS 1
#endif

// Records are handed out in order from the current chunk, and a chunk is
// used again only once every record in it is freed. So records made one after
// another (a working copy of a mesh, surface after surface) lie side by side
// in memory, as the sort and the passes read them, however the previous ones
// were freed; a freed slot in a chunk still in use waits for its neighbours.
// Chunks are aligned to their size, so a record finds its chunk's count from
// its own address.
class RecordPool {
public:
    explicit RecordPool(std::size_t slot_bytes) : slot_bytes_(slot_bytes) {}
    RecordPool(const RecordPool &) = delete;
    RecordPool &operator=(const RecordPool &) = delete;
    ~RecordPool() { release_chunks(); }

    std::size_t slot_bytes() const { return slot_bytes_; }

    // Whether address lies in one of this pool's chunks, live or free.
    bool holds(const void *address) const {
        auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(address) & ~(chunk_bytes - 1));
        auto found = std::lower_bound(chunks_.begin(), chunks_.end(), chunk);
        return found != chunks_.end() && *found == chunk &&
               reinterpret_cast<const unsigned char *>(address) >= first_slot(chunk) + sizeof(RecordHeader) &&
               reinterpret_cast<const unsigned char *>(address) + sizeof(HostSurface) <=
                   reinterpret_cast<const unsigned char *>(chunk) + chunk_bytes;
    }

    void *allocate() {
        if (end_ - cursor_ < static_cast<std::ptrdiff_t>(slot_bytes_) && !next_chunk())
            return nullptr;
        void *slot = cursor_;
        cursor_ += slot_bytes_;
        ++current_->live;
        ++live_;
        return slot;
    }

    void release(void *slot) {
        auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(slot) & ~(chunk_bytes - 1));
        --live_;
        if (--chunk->live != 0)
            return;
        if (live_ == 0) {
            release_chunks();
        } else if (chunk == current_) {
            cursor_ = first_slot(chunk);
        } else {
            chunk->next_free = free_chunks_;
            free_chunks_ = chunk;
        }
    }

private:
    // One huge page where the system has them: the sort and the release
    // visit records in an order unrelated to their addresses, and with small
    // pages nearly every such visit also misses the address translation cache.
    static constexpr std::size_t chunk_bytes = std::size_t(1) << 21;

    struct alignas(16) Chunk {
        std::size_t live;
        Chunk *next_free;
    };

    static unsigned char *first_slot(Chunk *chunk) { return reinterpret_cast<unsigned char *>(chunk) + sizeof(Chunk); }

    bool next_chunk() {
        Chunk *chunk = free_chunks_;
        if (chunk) {
            free_chunks_ = chunk->next_free;
        } else {
            if (chunks_.size() == chunks_.capacity()) {
                try {
                    chunks_.reserve(chunks_.empty() ? 64 : 2 * chunks_.size());
                } catch (...) {
                    return false;
                }
            }
            chunk = static_cast<Chunk *>(::operator new(chunk_bytes, std::align_val_t(chunk_bytes), std::nothrow));
            if (!chunk)
                return false;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            madvise(chunk, chunk_bytes, MADV_HUGEPAGE);
#endif
            chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk), chunk);
        }
        chunk->live = 0;
        chunk->next_free = nullptr;
        // The chunk left behind is freed through its records' counts; an
        // empty one goes back to the free chunks now.
        if (current_ && current_->live == 0) {
            current_->next_free = free_chunks_;
            free_chunks_ = current_;
        }
        current_ = chunk;
        cursor_ = first_slot(chunk);
        end_ = first_slot(chunk) + (chunk_bytes - sizeof(Chunk)) / slot_bytes_ * slot_bytes_;
        return true;
    }

    void release_chunks() {
        for (Chunk *chunk : chunks_)
            ::operator delete(chunk, std::align_val_t(chunk_bytes));
        chunks_.clear();
        chunks_.shrink_to_fit();
        free_chunks_ = current_ = nullptr;
        cursor_ = end_ = nullptr;
    }

    std::size_t slot_bytes_;
    std::size_t live_ = 0;
    Chunk *current_ = nullptr;
    Chunk *free_chunks_ = nullptr;
    unsigned char *cursor_ = nullptr;
    unsigned char *end_ = nullptr;
    std::vector<Chunk *> chunks_;
};

struct RecordStorage {
    // Loose records by slot; a freed record's slot is filled with the last one.
    std::vector<RecordHeader *> loose;
    // One slot size for every kind, so that records made one after another
    // (a surface, its corner nodes, corners and vertex copies) lie side by
    // side, as the sort reads them.
    RecordPool fixed{sizeof(RecordHeader) + 32};
};

RecordStorage &storage() {
    static RecordStorage records;
    return records;
}

std::vector<RecordHeader *> &registry() { return storage().loose; }

std::size_t kind_size(RecordKind kind) {
    switch (kind) {
    case RecordKind::node: return sizeof(HostList);
    case RecordKind::surface: return sizeof(HostSurface);
    case RecordKind::corner: return sizeof(SurfaceVertex);
    case RecordKind::vertex: return sizeof(HostVertex);
    case RecordKind::raw: break;
    }
    return 0;
}

void unregister(RecordHeader *header) {
    auto &loose = registry();
    RecordHeader *last = loose.back();
    loose[header->slot] = last;
    last->slot = header->slot;
    loose.pop_back();
}

// The pool for records of kind, or null for those that are allocated on
// their own (raw records) or live inside a triangulation block.
RecordPool *pool_for(RecordKind kind) {
#if OVELLINE_RECORD_POOLS
    if (kind == RecordKind::raw)
        return nullptr;
    RecordStorage &records = storage();
    if (sizeof(RecordHeader) + kind_size(kind) <= records.fixed.slot_bytes())
        return &records.fixed;
#else
    (void)kind;
#endif
    return nullptr;
}

void release(RecordHeader *header) {
    if (header->kind == RecordKind::surface && header->triangulation)
        release_triangulation(header->triangulation);
    header->tag = 0;
    RecordPool *pool = owner_of(header) == RecordOwner::internal ? nullptr : pool_for(header->kind);
    if (pool)
        pool->release(header);
    else
        release_bytes(header);
}

} // namespace

void *allocate_bytes(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }

void release_bytes(void *storage) { ::operator delete(storage); }

std::size_t payload_size(const RecordHeader *header) {
    return header->kind == RecordKind::raw ? header->raw_size : kind_size(header->kind);
}

void *allocate_record(RecordKind kind, RecordOwner owner, std::size_t raw_size, bool zero_fill) {
    std::size_t size = kind == RecordKind::raw ? raw_size : kind_size(kind);
    RecordPool *pool = pool_for(kind);
    auto *header = static_cast<RecordHeader *>(pool ? pool->allocate() : allocate_bytes(sizeof(RecordHeader) + size));
    if (!header)
        return nullptr;
    header->tag = record_tag;
    header->kind = kind;
    header->state = static_cast<std::uint8_t>(owner);
    header->slot = 0;
    if (kind == RecordKind::raw)
        header->raw_size = size;
    else
        header->triangulation = nullptr;
    if (owner == RecordOwner::loose) {
        auto &loose = registry();
        try {
            loose.push_back(header);
        } catch (...) {
            if (pool)
                pool->release(header);
            else
                release_bytes(header);
            return nullptr;
        }
        header->slot = static_cast<std::uint32_t>(loose.size() - 1);
    }
    if (zero_fill)
        std::memset(header + 1, 0, size);
    return header + 1;
}

void free_record(void *record) {
    RecordHeader *header = header_of(record);
    if (owner_of(header) == RecordOwner::loose)
        unregister(header);
    release(header);
}

void free_claimed_records(void *const *records, std::size_t count) {
    auto &loose = registry();
    if (count < loose.size() / 8) {
        for (std::size_t i = 0; i < count; ++i)
            free_record(records[i]);
        return;
    }
    // Every claimed record is loose, so it is on the registry: releasing them
    // in registry order, in the same pass that closes the gaps, visits memory
    // in the order the records were made rather than in the list's.
    std::size_t kept = 0;
    for (RecordHeader *header : loose) {
        if (header->state & claimed_bit) {
            release(header);
            continue;
        }
        header->slot = static_cast<std::uint32_t>(kept);
        loose[kept++] = header;
    }
    loose.resize(kept);
}

void *place_record(void *storage, RecordKind kind) {
    auto *header = static_cast<RecordHeader *>(storage);
    header->tag = record_tag;
    header->kind = kind;
    header->state = static_cast<std::uint8_t>(RecordOwner::internal);
    header->slot = 0;
    header->triangulation = nullptr;
    std::memset(header + 1, 0, kind_size(kind));
    return header + 1;
}

bool is_pooled_surface(const void *record) {
#if OVELLINE_RECORD_POOLS
    if (!record || !storage().fixed.holds(record))
        return false;
    const RecordHeader *header = header_of(record);
    return header->tag == record_tag && header->kind == RecordKind::surface;
#else
    (void)record;
    return false;
#endif
}

std::size_t loose_record_count() { return registry().size(); }

void free_all_loose_records() {
    auto &loose = registry();
    for (RecordHeader *header : loose)
        release(header);
    loose.clear();
    loose.shrink_to_fit();
}

} // namespace host::detail
