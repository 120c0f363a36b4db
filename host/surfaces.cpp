// Surfaces and vertices made for the plug-in, and their release.
#include "host/records.h"
#include "host/scene_state.h"

#include <vector>

using namespace host::detail;

namespace {

// The records ac_surfacelist_free marks for release. Only as many are listed
// as free_claimed_records frees one by one; past that it sweeps the record pool
// for the marks, and a list of millions of pointers would only cost memory.
struct Claims {
    std::vector<void *> listed;
    std::size_t count = 0;
    std::size_t list_limit = loose_record_count() / 8;
    bool list_complete = true; // false once the list could not grow: the sweep finds them
};

// Marks a loose record for release once; false for null, for records of
// objects or triangulations, and for records already marked.
bool claim(void *record, Claims &claims) {
    if (!record)
        return false;
    RecordHeader *header = header_of(record);
    if (header->tag != record_tag || owner_of(header) != RecordOwner::loose || (header->state & claimed_bit))
        return false;
    claim_record(header);
    if (++claims.count <= claims.list_limit && claims.list_complete) {
        try {
            claims.listed.push_back(record);
        } catch (...) {
            claims.list_complete = false;
        }
    }
    return true;
}

// The walk visits surfaces in the list's order, which after a sort is all
// over memory: the records of a node some way ahead are fetched early. Every
// node read here is one the walk reaches anyway, or one it already passed.
constexpr int lookahead = 8;

void prefetch_surface_of(const HostList *node) {
    const void *item = node->item;
    if (!item)
        return;
    __builtin_prefetch(static_cast<const char *>(item) - sizeof(RecordHeader));
    const RecordHeader *header = header_of(item);
    if (header->tag != record_tag || header->kind != RecordKind::surface)
        return;
    const char *corners = reinterpret_cast<const char *>(static_cast<const HostSurface *>(item)->vertlist);
    if (!corners) // a surface without corners: no offset from null
        return;
    for (int line = 0; line < 5; ++line)
        __builtin_prefetch(corners - sizeof(RecordHeader) + 64 * line);
}

} // namespace

extern "C" {

HostSurface *new_surface(void) {
    return static_cast<HostSurface *>(allocate_record(RecordKind::surface, RecordOwner::loose));
}

SurfaceVertex *surface_add_vertex(HostSurface *surface, HostVertex *vertex, float tx, float ty) {
    if (!surface || surface->numvert == 0xffff)
        return nullptr;
    RecordHeader *surface_header = header_of(surface);
    // Triangles of a cached triangulation are read only.
    RecordOwner owner = owner_of(surface_header);
    if (owner == RecordOwner::internal)
        return nullptr;

    auto *corner = static_cast<SurfaceVertex *>(allocate_record(RecordKind::corner, owner));
    if (!corner)
        return nullptr;
    auto *node = static_cast<HostList *>(allocate_record(RecordKind::node, owner));
    if (!node) {
        free_record(corner);
        return nullptr;
    }
    corner->vertex = vertex;
    corner->tx = tx;
    corner->ty = ty;
    node->item = corner;

    HostList **tail = &surface->vertlist;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    ++surface->numvert;

    if (surface_header->kind == RecordKind::surface && triangulation_of(surface_header)) {
        release_triangulation(triangulation_of(surface_header));
        triangulation_of(surface_header) = nullptr;
    }
    return corner;
}

HostVertex *new_vertex_set(float x, float y, float z) {
    auto *vertex = static_cast<HostVertex *>(allocate_record(RecordKind::vertex, RecordOwner::loose));
    if (vertex)
        *vertex = {x, y, z};
    return vertex;
}

HostVertex *vertex_clone(HostVertex *vertex) {
    return vertex ? new_vertex_set(vertex->x, vertex->y, vertex->z) : nullptr;
}

// Releases the list's loose nodes and surfaces; of each released surface its
// loose corner nodes and corners, and of each released corner its loose
// vertex. Everything is marked before anything is freed, so a record reached
// twice is freed once and nothing is read after it is freed.
void ac_surfacelist_free(HostList **head) {
    if (!head)
        return;
    const SceneState &state = scene();
    if (state.deferred_release && state.in_command) {
        *head = nullptr; // freed with the rest when the command returns
        return;
    }
    Claims doomed;
    HostList *ahead = *head;
    HostList *surface_ahead = *head;
    for (int i = 0; i < lookahead && ahead; ++i)
        ahead = ahead->next;
    for (int i = 0; i < lookahead / 2 && surface_ahead; ++i)
        surface_ahead = surface_ahead->next;
    for (HostList *node = *head; node; node = node->next) {
        if (ahead) {
            if (ahead->item)
                __builtin_prefetch(static_cast<const char *>(ahead->item) - sizeof(RecordHeader));
            ahead = ahead->next;
        }
        if (surface_ahead) {
            prefetch_surface_of(surface_ahead);
            surface_ahead = surface_ahead->next;
        }
        RecordHeader *node_header = header_of(node);
        if (owner_of(node_header) == RecordOwner::loose && (node_header->state & claimed_bit))
            break; // a loop back into this list
        claim(node, doomed);
        if (!claim(node->item, doomed) || header_of(node->item)->kind != RecordKind::surface)
            continue;
        auto *surface = static_cast<HostSurface *>(node->item);
        for (HostList *corner_node = surface->vertlist; corner_node; corner_node = corner_node->next) {
            RecordHeader *corner_node_header = header_of(corner_node);
            if (owner_of(corner_node_header) == RecordOwner::loose && (corner_node_header->state & claimed_bit))
                break;
            claim(corner_node, doomed);
            auto *corner = static_cast<SurfaceVertex *>(corner_node->item);
            if (claim(corner, doomed) && header_of(corner)->kind == RecordKind::corner)
                claim(corner->vertex, doomed);
        }
    }
    free_claimed_records(doomed.list_complete ? doomed.listed.data() : nullptr, doomed.count);
    *head = nullptr;
}

} // extern "C"
