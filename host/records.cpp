#include "host/records.h"

#include "plugin/host_interface.h"

#include <cstring>
#include <new>
#include <vector>

namespace host::detail {
namespace {

// Loose records by slot; a freed record's slot is filled with the last one.
std::vector<RecordHeader *> &registry() {
    static std::vector<RecordHeader *> loose;
    return loose;
}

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

void release(RecordHeader *header) {
    if (header->kind == RecordKind::surface && header->triangulation)
        release_triangulation(header->triangulation);
    header->tag = 0;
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
    auto *header = static_cast<RecordHeader *>(allocate_bytes(sizeof(RecordHeader) + size));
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
    std::size_t kept = 0;
    for (RecordHeader *header : loose) {
        if (header->state & claimed_bit)
            continue;
        header->slot = static_cast<std::uint32_t>(kept);
        loose[kept++] = header;
    }
    loose.resize(kept);
    for (std::size_t i = 0; i < count; ++i)
        release(header_of(records[i]));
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

std::size_t loose_record_count() { return registry().size(); }

void free_all_loose_records() {
    auto &loose = registry();
    for (RecordHeader *header : loose)
        release(header);
    loose.clear();
    loose.shrink_to_fit();
}

} // namespace host::detail
