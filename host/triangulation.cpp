// surface_get_triangulations: each surface keeps its last triangulation in its
// record header, built in one block, and frees it with itself.
//
// A surface of exactly three corners is its own triangulation: the list holds
// the surface itself, so its corners are the very records of the surface, in
// their order. Larger surfaces get triangle records of their own whose
// corners are copies of the surface's corners.
#include "host/operation_guard.h"
#include "host/polygon_triangulation.h"
#include "host/records.h"

#include "plugin/host_interface.h"

#include <cstring>
#include <vector>

using namespace host::detail;

namespace {

// The front of one allocation: the index array, if there is one, and the placed records follow it,
// so freeing the block frees them all.
struct TriangulationBlock {
    HostList *head;
    // Only compared as an address, never followed, so it may outlast the list it came from.
    const HostList *vertlist; // the surface's corner list when this was built
    int corner_count;
    int triangle_count;
    unsigned short numvert;
    bool is_surface_itself;
    // Indices into the gathered corners, not into the list's nodes; null when the surface stands
    // for itself.
    int *corner_of; // three source corner indices per triangle
};

// Keeps each part of the block at a multiple of 16 bytes from its start: 16 stays 16, 17 becomes
// 32.
constexpr std::size_t round_up(std::size_t bytes) { return (bytes + 15) / 16 * 16; }

// One node links the triangle into the result and three link its corners. This must agree with
// what build_triangles places per triangle, or its cursor would run past the block.
const std::size_t bytes_per_triangle = 4 * placed_record_bytes(RecordKind::node) +
                                       placed_record_bytes(RecordKind::surface) +
                                       3 * placed_record_bytes(RecordKind::corner);

// The triangles hold plain copies, so exact comparison is right: an untouched corner compares
// equal. The vertex is compared by address.
bool same_corner(const SurfaceVertex &a, const SurfaceVertex &b) {
    return a.vertex == b.vertex && a.tx == b.tx && a.ty == b.ty && a.normal[0] == b.normal[0] &&
           a.normal[1] == b.normal[1] && a.normal[2] == b.normal[2];
}

// The surface's usable corners, at most numvert of them; false when a corner
// has no vertex to place it.
bool gather_corners(const HostSurface *surface, std::vector<SurfaceVertex *> &corners, bool &list_is_exact) {
    corners.clear();
    const HostList *node = surface->vertlist;
    // taken counts nodes, not corners, so an empty node uses up a place: numvert 4 with one empty
    // node gives 3 corners.
    for (int taken = 0; node && taken < surface->numvert; node = node->next, ++taken) {
        auto *corner = static_cast<SurfaceVertex *>(node->item);
        if (!corner)
            continue;
        if (!corner->vertex)
            return false;
        corners.push_back(corner);
    }
    // Exact means the list ends at numvert and no node was empty. With numvert 3 and four nodes,
    // node is not null here, and the surface cannot serve as its own triangle because its list
    // shows a fourth corner.
    list_is_exact = !node && corners.size() == surface->numvert;
    return true;
}

bool still_valid(const TriangulationBlock *block, const HostSurface *surface,
                 const std::vector<SurfaceVertex *> &corners, bool list_is_exact) {
    if (block->vertlist != surface->vertlist || block->numvert != surface->numvert ||
        block->corner_count != static_cast<int>(corners.size()))
        return false;
    // The result leads to the surface's own corner records, so changed values show through without
    // a rebuild; only the shape of the list matters.
    if (block->is_surface_itself)
        return list_is_exact;
    // Walks the copies in the order they were built: corner 2 of triangle 1 is checked against the
    // source named by corner_of[5]. The indices are in range because corner_count was found equal
    // to corners.size() above.
    const HostList *triangle_node = block->head;
    for (int t = 0; t < block->triangle_count; ++t, triangle_node = triangle_node->next) {
        const auto *triangle = static_cast<const HostSurface *>(triangle_node->item);
        const HostList *corner_node = triangle->vertlist;
        for (int j = 0; j < 3; ++j, corner_node = corner_node->next)
            if (!same_corner(*static_cast<const SurfaceVertex *>(corner_node->item),
                             *corners[block->corner_of[3 * t + j]]))
                return false;
    }
    return true;
}

TriangulationBlock *surface_itself(HostSurface *surface, int corner_count) {
    auto *block = static_cast<TriangulationBlock *>(
        allocate_bytes(round_up(sizeof(TriangulationBlock)) + placed_record_bytes(RecordKind::node)));
    if (!block)
        return nullptr;
    // The only record of this block is the list node; the surface it points to is not owned by the
    // block.
    auto *node = static_cast<HostList *>(place_record(
        reinterpret_cast<unsigned char *>(block) + round_up(sizeof(TriangulationBlock)), RecordKind::node));
    node->item = surface;
    *block = {node, surface->vertlist, corner_count, 1, surface->numvert, true, nullptr};
    return block;
}

TriangulationBlock *build_triangles(HostSurface *surface, const std::vector<SurfaceVertex *> &corners) {
    // Static to reuse their capacity between calls, so two calls must not run at the same time.
    static std::vector<std::array<double, 3>> positions;
    static std::vector<int> indices;
    positions.clear();
    indices.clear();
    for (const SurfaceVertex *corner : corners)
        positions.push_back({corner->vertex->x, corner->vertex->y, corner->vertex->z});
    host::triangulate_polygon(positions, indices);
    // Three indices make a triangle, so 6 give 2. With none, head stays null and the empty block
    // is still kept as the surface's result.
    std::size_t triangle_count = indices.size() / 3;

    std::size_t index_bytes = round_up(indices.size() * sizeof(int));
    auto *base = static_cast<unsigned char *>(
        allocate_bytes(round_up(sizeof(TriangulationBlock)) + index_bytes + triangle_count * bytes_per_triangle));
    if (!base)
        return nullptr;
    auto *block = reinterpret_cast<TriangulationBlock *>(base);
    unsigned char *cursor = base + round_up(sizeof(TriangulationBlock));
    int *corner_of = reinterpret_cast<int *>(cursor);
    std::memcpy(corner_of, indices.data(), indices.size() * sizeof(int));
    cursor += index_bytes;
    // Takes the next record from the block and moves the cursor past it.
    auto place = [&cursor](RecordKind kind) {
        void *record = place_record(cursor, kind);
        cursor += placed_record_bytes(kind);
        return record;
    };

    HostList *head = nullptr;
    // tail is the link to fill next, so the first triangle needs no special case and the list
    // keeps the order of the indices.
    HostList **tail = &head;
    for (std::size_t t = 0; t < triangle_count; ++t) {
        auto *node = static_cast<HostList *>(place(RecordKind::node));
        auto *triangle = static_cast<HostSurface *>(place(RecordKind::surface));
        triangle->numvert = 3;
        triangle->flags = surface->flags;
        std::memcpy(triangle->normal, surface->normal, sizeof triangle->normal);
        HostList **corner_tail = &triangle->vertlist;
        for (int j = 0; j < 3; ++j) {
            auto *corner_node = static_cast<HostList *>(place(RecordKind::node));
            // Receives a copy, so a later change to the surface's corner shows as a difference in
            // still_valid. The vertex it points to stays shared.
            auto *corner = static_cast<SurfaceVertex *>(place(RecordKind::corner));
            *corner = *corners[corner_of[3 * t + j]];
            corner_node->item = corner;
            *corner_tail = corner_node;
            corner_tail = &corner_node->next;
        }
        node->item = triangle;
        *tail = node;
        tail = &node->next;
    }
    *block = {
        head,  surface->vertlist, static_cast<int>(corners.size()), static_cast<int>(triangle_count), surface->numvert,
        false, corner_of};
    return block;
}

} // namespace

namespace host::detail {

void release_triangulation(void *storage) {
    auto *block = static_cast<TriangulationBlock *>(storage);
    // A block that stands for the surface lists that surface, whose header may still point to this
    // very block; following it would release the block again without end.
    if (!block->is_surface_itself) {
        // A triangle may have been triangulated in turn.
        for (HostList *node = block->head; node; node = node->next) {
            void *triangulation = triangulation_of(header_of(node->item));
            if (triangulation)
                release_triangulation(triangulation);
        }
    }
    // The triangles, nodes and corners lie inside the block, so none of them is freed on its own.
    release_bytes(block);
}

} // namespace host::detail

namespace {

HostList *triangulations_of(HostSurface *surface) {
    RecordHeader *header = header_of(surface);
    if (header->tag != record_tag || header->kind != RecordKind::surface)
        return nullptr;

    static std::vector<SurfaceVertex *> corners;
    bool list_is_exact = false;
    // Gathered on every call, even with a cached block, because still_valid compares the cache
    // with the corners as they are now.
    bool placeable = gather_corners(surface, corners, list_is_exact);
    auto *cached = static_cast<TriangulationBlock *>(triangulation_of(header));
    if (cached && placeable && still_valid(cached, surface, corners, list_is_exact))
        return cached->head;
    if (cached) {
        release_triangulation(cached);
        // Cleared at once, since the returns below may leave without a new block and the header
        // would keep a freed one.
        triangulation_of(header) = nullptr;
    }
    if (!placeable || corners.size() < 3)
        return nullptr;

    // Three corners from a list that is not exact still go to build_triangles, which gives them a
    // clean triangle of copies.
    TriangulationBlock *block =
        corners.size() == 3 && list_is_exact ? surface_itself(surface, 3) : build_triangles(surface, corners);
    if (!block)
        return nullptr;
    triangulation_of(header) = block;
    return block->head;
}

} // namespace

// The list stays the property of the surface: a later call that finds a change, or
// surface_add_vertex, frees it. Null also answers a record that is not a surface, a corner without
// a vertex, and fewer than three corners.
extern "C" HostList *surface_get_triangulations(HostSurface *surface) {
    if (!surface)
        return nullptr;
    return host::detail::without_exceptions(static_cast<HostList *>(nullptr),
                                            [&] { return triangulations_of(surface); });
}
