#include "host/records.h"

#include "host/concurrent_tasks.h"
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

// Fixed-kind records (nodes, surfaces, corners, vertices) come from pools
// carved out of large chunks: a bake makes and frees millions of them, and one
// heap allocation each would cost more than the bake's own work. A pool hands
// its chunks back once its last record is freed. Under AddressSanitizer every
// record is its own allocation, so that a use after release still shows.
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

constexpr std::size_t round_to_alignment(std::size_t bytes) {
    return (bytes + record_alignment - 1) / record_alignment * record_alignment;
}

std::size_t kind_size(RecordKind kind) {
    switch (kind) {
    case RecordKind::node:
        return sizeof(HostList);
    case RecordKind::surface:
        return sizeof(HostSurface);
    case RecordKind::corner:
        return sizeof(SurfaceVertex);
    case RecordKind::vertex:
        return sizeof(HostVertex);
    case RecordKind::raw:
        break;
    }
    return 0;
}

// Header, fields and, for a surface, its triangulation pointer.
std::size_t slot_bytes(RecordKind kind) {
    std::size_t bytes = sizeof(RecordHeader) + round_to_alignment(kind_size(kind));
    if (kind == RecordKind::surface)
        bytes += round_to_alignment(sizeof(void *));
    return bytes;
}

// A raw record keeps its size in front of its header.
struct RawPrefix {
    std::uint64_t size;
};
static_assert(sizeof(RawPrefix) % record_alignment == 0, "raw records stay aligned");

RawPrefix *raw_prefix_of(RecordHeader *header) { return reinterpret_cast<RawPrefix *>(header) - 1; }

// Records are handed out in order from the current chunk, each taking just
// the room of its kind, and a chunk is used again only once every record in
// it is freed. So records made one after another (a working copy of a mesh,
// a surface and then its corner nodes, corners and vertex copies) lie side by
// side in memory, as the sort and the passes read them, however the previous
// ones were freed; a freed slot in a chunk still in use waits for its
// neighbours. Every slot below a chunk's high mark keeps its kind after it is
// freed, so a chunk can be walked slot by slot. Chunks are aligned to their
// size, so a record finds its chunk from its own address.
class RecordPool {
public:
    RecordPool() = default;
    RecordPool(const RecordPool &) = delete;
    RecordPool &operator=(const RecordPool &) = delete;
    ~RecordPool() { release_chunks(); }

    std::size_t live() const { return live_; }

    // Whether address lies in the slots of one of this pool's chunks.
    bool holds(const void *address) const {
        Chunk *chunk = chunk_of(address);
        auto found = std::lower_bound(chunks_.begin(), chunks_.end(), chunk);
        return found != chunks_.end() && *found == chunk &&
               reinterpret_cast<const unsigned char *>(address) >= first_slot(chunk) + sizeof(RecordHeader) &&
               reinterpret_cast<const unsigned char *>(address) + sizeof(HostSurface) <=
                   reinterpret_cast<const unsigned char *>(chunk) + chunk_bytes;
    }

    RecordHeader *allocate(std::size_t bytes) {
        if (end_ - cursor_ < static_cast<std::ptrdiff_t>(bytes) && !next_chunk())
            return nullptr;
        auto *slot = reinterpret_cast<RecordHeader *>(cursor_);
        cursor_ += bytes;
        current_->high = cursor_;
        ++current_->live;
        ++live_;
        return slot;
    }

    // Adds free chunks, their pages touched on threads threads, until the
    // pool has room for bytes more of records; fewer when memory runs short.
    void reserve(std::size_t bytes, unsigned threads) {
        constexpr std::size_t usable = chunk_bytes - sizeof(Chunk);
        std::size_t room = static_cast<std::size_t>(end_ - cursor_);
        for (Chunk *chunk = free_chunks_; chunk && room < bytes; chunk = chunk->next_free)
            room += usable;
        if (room >= bytes)
            return;
        const std::size_t wanted = (bytes - room + usable - 1) / usable;
        std::vector<Chunk *> fresh;
        try {
            fresh.reserve(wanted);
            chunks_.reserve(chunks_.size() + wanted);
        } catch (...) {
            return;
        }
        while (fresh.size() < wanted) {
            auto *chunk = map_chunk();
            if (!chunk)
                break;
            fresh.push_back(chunk);
        }
        constexpr std::size_t page = 4096;
        try {
            run_in_ranges(fresh.size(), threads, 1, [&fresh](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    volatile unsigned char *bytes = reinterpret_cast<unsigned char *>(fresh[i]);
                    for (std::size_t at = 0; at < chunk_bytes; at += page)
                        bytes[at] = 0;
                }
            });
        } catch (...) {
            // Untouched pages are only touched later, by their records.
        }
        for (Chunk *chunk : fresh) {
            chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk), chunk);
            chunk->next_free = free_chunks_;
            free_chunks_ = chunk;
        }
    }

    void release(RecordHeader *slot) {
        Chunk *chunk = chunk_of(slot);
        --live_;
        if (--chunk->live == 0)
            recycle(chunk);
    }

    // Notes that the record's chunk holds a record for the next sweep.
    static void mark(const void *record) { chunk_of(record)->marked = true; }

    // Releases, through finish(header), every live record for which
    // doomed(header) holds, walking the chunks in address order (only the
    // marked ones when marked_only); chunks are recycled only after the walk.
    template <typename Doomed, typename Finish>
    void sweep(bool marked_only, Doomed doomed, Finish finish) {
        std::vector<Chunk *> emptied;
        for (Chunk *chunk : chunks_) {
            bool marked = chunk->marked;
            chunk->marked = false;
            if (chunk->live == 0 || (marked_only && !marked))
                continue;
            for (unsigned char *cursor = first_slot(chunk); cursor < chunk->high;) {
                auto *header = reinterpret_cast<RecordHeader *>(cursor);
                cursor += slot_bytes(header->kind);
                if (header->tag != record_tag || !doomed(header))
                    continue;
                finish(header);
                --live_;
                if (--chunk->live == 0) {
                    // Without the memory to list it, an emptied chunk is
                    // only not used again before the pool is released.
                    try {
                        emptied.push_back(chunk);
                    } catch (...) {
                    }
                    break;
                }
            }
        }
        if (live_ == 0) {
            release_chunks();
            return;
        }
        for (Chunk *chunk : emptied)
            recycle(chunk);
    }

private:
    // One huge page where the system has them: the sort and the release
    // visit records in an order unrelated to their addresses, and with small
    // pages nearly every such visit also misses the address translation cache.
    static constexpr std::size_t chunk_bytes = std::size_t(1) << 21;

    struct alignas(16) Chunk {
        std::size_t live;
        Chunk *next_free;
        unsigned char *high; // end of the slots handed out since the chunk was last empty
        bool marked;         // holds a record marked for the next sweep
    };

    // Chunks come from the system itself where it allows, and go straight
    // back to it: in the C library's heap a released pool's memory stayed
    // with the process, where the large arrays made after it (mapped on
    // their own) could not use it.
    static Chunk *map_chunk() {
#if defined(__linux__)
        void *mapped = mmap(nullptr, 2 * chunk_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + chunk_bytes - 1) & ~(chunk_bytes - 1);
        if (aligned > start)
            munmap(mapped, aligned - start);
        if (start + 2 * chunk_bytes > aligned + chunk_bytes)
            munmap(reinterpret_cast<void *>(aligned + chunk_bytes), start + 2 * chunk_bytes - aligned - chunk_bytes);
#if defined(MADV_HUGEPAGE)
        madvise(reinterpret_cast<void *>(aligned), chunk_bytes, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<Chunk *>(aligned);
#else
        return static_cast<Chunk *>(::operator new(chunk_bytes, std::align_val_t(chunk_bytes), std::nothrow));
#endif
    }
    static void unmap_chunk(Chunk *chunk) {
#if defined(__linux__)
        munmap(chunk, chunk_bytes);
#else
        ::operator delete(chunk, std::align_val_t(chunk_bytes));
#endif
    }

    static Chunk *chunk_of(const void *address) {
        return reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(address) & ~(chunk_bytes - 1));
    }
    static unsigned char *first_slot(Chunk *chunk) { return reinterpret_cast<unsigned char *>(chunk) + sizeof(Chunk); }

    void recycle(Chunk *chunk) {
        chunk->high = first_slot(chunk);
        if (live_ == 0) {
            release_chunks();
        } else if (chunk == current_) {
            cursor_ = first_slot(chunk);
        } else {
            chunk->next_free = free_chunks_;
            free_chunks_ = chunk;
        }
    }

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
            chunk = map_chunk();
            if (!chunk)
                return false;
            chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk), chunk);
        }
        chunk->live = 0;
        chunk->next_free = nullptr;
        chunk->high = first_slot(chunk);
        chunk->marked = false;
        // The chunk left behind is freed through its records' counts; an
        // empty one goes back to the free chunks now.
        if (current_ && current_->live == 0) {
            current_->next_free = free_chunks_;
            free_chunks_ = current_;
        }
        current_ = chunk;
        cursor_ = first_slot(chunk);
        end_ = reinterpret_cast<unsigned char *>(chunk) + chunk_bytes;
        return true;
    }

    void release_chunks() {
        for (Chunk *chunk : chunks_)
            unmap_chunk(chunk);
        chunks_.clear();
        chunks_.shrink_to_fit();
        free_chunks_ = current_ = nullptr;
        cursor_ = end_ = nullptr;
        live_ = 0;
    }

    std::size_t live_ = 0;
    Chunk *current_ = nullptr;
    Chunk *free_chunks_ = nullptr;
    unsigned char *cursor_ = nullptr;
    unsigned char *end_ = nullptr;
    std::vector<Chunk *> chunks_;
};

struct RecordStorage {
    // Loose records allocated on their own (raw records, and every record
    // where pools are off), by slot; a freed record's slot is filled with
    // the last one. Pooled loose records are found by walking their pool.
    std::vector<RecordHeader *> registry;
    // The plug-in's records apart from the objects', so that reset() and a
    // large release walk only the plug-in's.
    RecordPool loose;
    RecordPool object;
};

RecordStorage &storage() {
    static RecordStorage records;
    return records;
}

// The pool for records of kind and owner, or null for those that are
// allocated on their own (raw records) or live inside a triangulation block.
RecordPool *pool_for(RecordKind kind, RecordOwner owner) {
#if OVELLINE_RECORD_POOLS
    if (kind == RecordKind::raw || owner == RecordOwner::internal)
        return nullptr;
    return owner == RecordOwner::loose ? &storage().loose : &storage().object;
#else
    (void)kind;
    (void)owner;
    return nullptr;
#endif
}

bool registered(const RecordHeader *header) {
    return owner_of(header) == RecordOwner::loose && !pool_for(header->kind, RecordOwner::loose);
}

void unregister(RecordHeader *header) {
    auto &registry = storage().registry;
    RecordHeader *last = registry.back();
    registry[header->slot] = last;
    last->slot = header->slot;
    registry.pop_back();
}

// Everything but giving the storage back.
void finish(RecordHeader *header) {
    if (header->kind == RecordKind::surface) {
        void *&triangulation = triangulation_of(header);
        if (triangulation)
            release_triangulation(triangulation);
        triangulation = nullptr;
    }
    header->tag = 0;
}

void give_back(RecordHeader *header) {
    if (RecordPool *pool = pool_for(header->kind, owner_of(header)))
        pool->release(header);
    else if (header->kind == RecordKind::raw)
        release_bytes(raw_prefix_of(header));
    else
        release_bytes(header);
}

void release(RecordHeader *header) {
    finish(header);
    give_back(header);
}

} // namespace

void *allocate_bytes(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }

void release_bytes(void *storage) { ::operator delete(storage); }

std::size_t payload_size(const RecordHeader *header) {
    if (header->kind == RecordKind::raw)
        return static_cast<std::size_t>(raw_prefix_of(const_cast<RecordHeader *>(header))->size);
    return kind_size(header->kind);
}

void *&triangulation_of(RecordHeader *surface_header) {
    auto *fields = reinterpret_cast<unsigned char *>(surface_header + 1);
    return *reinterpret_cast<void **>(fields + round_to_alignment(sizeof(HostSurface)));
}

void *allocate_record(RecordKind kind, RecordOwner owner, std::size_t raw_size, bool zero_fill) {
    std::size_t size = kind == RecordKind::raw ? raw_size : kind_size(kind);
    RecordPool *pool = pool_for(kind, owner);
    RecordHeader *header = nullptr;
    if (pool) {
        header = pool->allocate(slot_bytes(kind));
    } else if (kind == RecordKind::raw) {
        if (size > SIZE_MAX - sizeof(RawPrefix) - sizeof(RecordHeader))
            return nullptr;
        auto *prefix = static_cast<RawPrefix *>(allocate_bytes(sizeof(RawPrefix) + sizeof(RecordHeader) + size));
        if (prefix) {
            prefix->size = size;
            header = reinterpret_cast<RecordHeader *>(prefix + 1);
        }
    } else {
        header = static_cast<RecordHeader *>(allocate_bytes(slot_bytes(kind)));
    }
    if (!header)
        return nullptr;
    header->tag = record_tag;
    header->kind = kind;
    header->state = static_cast<std::uint8_t>(owner);
    header->slot = 0;
    if (kind == RecordKind::surface)
        triangulation_of(header) = nullptr;
    if (registered(header)) {
        auto &registry = storage().registry;
        try {
            registry.push_back(header);
        } catch (...) {
            give_back(header);
            return nullptr;
        }
        header->slot = static_cast<std::uint32_t>(registry.size() - 1);
    }
    if (zero_fill)
        std::memset(header + 1, 0, size);
    return header + 1;
}

void reserve_records(RecordOwner owner, std::size_t bytes, unsigned threads) {
    if (RecordPool *pool = pool_for(RecordKind::node, owner))
        pool->reserve(bytes, threads);
}

std::size_t pooled_record_bytes(RecordKind kind) { return slot_bytes(kind); }

void free_record(void *record) {
    RecordHeader *header = header_of(record);
    if (registered(header))
        unregister(header);
    release(header);
}

void free_claimed_records(void *const *records, std::size_t count) {
    if (count == 0)
        return;
    if (records && count < loose_record_count() / 8) {
        for (std::size_t i = 0; i < count; ++i)
            free_record(records[i]);
        return;
    }
    // Every claimed record is loose: it is either on the registry or in the
    // loose pool. Both are visited in the order the records were made, not
    // in the list's.
    auto &registry = storage().registry;
    std::size_t kept = 0;
    for (RecordHeader *header : registry) {
        if (header->state & claimed_bit) {
            release(header);
            continue;
        }
        header->slot = static_cast<std::uint32_t>(kept);
        registry[kept++] = header;
    }
    registry.resize(kept);
    storage().loose.sweep(
        true, [](const RecordHeader *header) { return (header->state & claimed_bit) != 0; }, finish);
}

void claim_record(RecordHeader *header) {
    header->state |= claimed_bit;
    if (pool_for(header->kind, owner_of(header)) == &storage().loose)
        RecordPool::mark(header);
}

std::size_t placed_record_bytes(RecordKind kind) { return slot_bytes(kind); }

void *place_record(void *storage, RecordKind kind) {
    auto *header = static_cast<RecordHeader *>(storage);
    header->tag = record_tag;
    header->kind = kind;
    header->state = static_cast<std::uint8_t>(RecordOwner::internal);
    header->slot = 0;
    std::memset(header + 1, 0, slot_bytes(kind) - sizeof(RecordHeader));
    return header + 1;
}

bool is_pooled_surface(const void *record) {
#if OVELLINE_RECORD_POOLS
    if (!record || !(storage().loose.holds(record) || storage().object.holds(record)))
        return false;
    const RecordHeader *header = header_of(record);
    return header->tag == record_tag && header->kind == RecordKind::surface;
#else
    (void)record;
    return false;
#endif
}

std::size_t loose_record_count() { return storage().registry.size() + storage().loose.live(); }

void free_all_loose_records() {
    auto &registry = storage().registry;
    for (RecordHeader *header : registry)
        release(header);
    registry.clear();
    registry.shrink_to_fit();
    storage().loose.sweep(
        false, [](const RecordHeader *) { return true; }, finish);
}

} // namespace host::detail
