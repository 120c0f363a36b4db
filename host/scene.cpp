// Objects, the selection and reset().
#include "host/records.h"
#include "host/scene_state.h"
#include "plugin/geometry_rules.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace host::detail {

// Keeps the process's one scene and converts between meshes and the linked record lists the
// plug-in walks. add_object turns a mesh into node, surface, corner and vertex records marked as
// the object's own, and object_mesh reads such lists back into a mesh. select publishes chosen
// objects as a list for ac_selection_get_objects_ordered, while the other ac_ functions expose an
// object's live lists. The scene owns its objects through unique_ptrs, so pointers to them hold
// until reset() or the scene's end.
SceneState::SceneState() {
    // The record storage must outlive the scene, which frees into it.
    (void)loose_record_count();
}

// Objects go first, as their destructors hand records back to the storage; loose records the
// plug-in still holds are swept up last.
SceneState::~SceneState() {
    objects.clear();
    textures.clear();
    free_all_loose_records();
}

// Built on the first call, by one thread even if several arrive together; later use of the state
// takes no lock here.
SceneState &scene() {
    static SceneState state;
    return state;
}

// Ownership is tested record by record, so loose records mixed into a list stay allocated. A
// surface that isn't object-owned is passed over with its whole corner list. Vertices aren't freed
// here, since several corners may share one.
void free_object_surfaces(HostList *surfaces) {
    auto owned = [](void *record) { return record && owner_of(header_of(record)) == RecordOwner::object; };
    for (HostList *node = surfaces; node;) {
        // Read before the node is freed, as the link lies inside the record.
        HostList *next = node->next;
        auto *surface = static_cast<HostSurface *>(node->item);
        if (owned(surface)) {
            for (HostList *corner_node = surface->vertlist; corner_node;) {
                HostList *next_corner = corner_node->next;
                if (owned(corner_node->item))
                    free_record(corner_node->item);
                if (owned(corner_node))
                    free_record(corner_node);
                corner_node = next_corner;
            }
            free_record(surface);
        }
        if (owned(node))
            free_record(node);
        node = next;
    }
}

} // namespace host::detail

using namespace host::detail;

// Unlike the surface list, the vertex list is freed without an owner test, so whatever hangs there
// must be a host record that nothing else frees. This also cleans up a half-built object when
// add_object throws.
HostObject::~HostObject() {
    free_object_surfaces(surfaces);
    for (HostList *node = vertices; node;) {
        HostList *next = node->next;
        if (node->item)
            free_record(node->item);
        free_record(node);
        node = next;
    }
}

namespace host {

// Works from the bounding box, so crowded vertices don't pull the result as they would an average.
// The box starts from the first vertex, because starting from zero would drag the origin into it.
std::array<float, 3> mesh_centre(const Mesh &mesh) {
    if (mesh.vertices.empty())
        return {0.0f, 0.0f, 0.0f};
    const std::array<float, 3> &first = mesh.vertices.front();
    BoundingBox box = bounding_box_at(first[0], first[1], first[2]);
    for (std::size_t i = 1; i < mesh.vertices.size(); ++i)
        bounding_box_add(&box, mesh.vertices[i][0], mesh.vertices[i][1], mesh.vertices[i][2]);
    std::array<float, 3> centre;
    bounding_box_centre(&box, centre.data());
    return centre;
}
namespace {

// Turns a null from the allocator into bad_alloc. The record comes zero-filled, which the builders
// count on: a fresh node's next and a fresh surface's vertlist are already null.
template <typename T>
T *new_object_record(RecordKind kind) {
    void *record = allocate_record(kind, RecordOwner::object);
    if (!record)
        throw std::bad_alloc();
    return static_cast<T *>(record);
}

// Room for a large number of records laid out at once; below a few chunks'
// worth, starting the threads would cost more than it saves.
void reserve_large(RecordOwner owner, std::size_t bytes) {
    if (bytes >= (std::size_t{32} << 20))
        reserve_records(owner, bytes, sort_thread_count());
}

// A working copy as the plug-in makes it: each surface and its node, and
// for each corner its node, the corner and a vertex of its own.
std::size_t working_copy_bytes(std::size_t surfaces, std::size_t corners) {
    // Two triangles, 2 surfaces with 6 corners, need room for 2 * 2 + 6 * 3 = 22 records.
    const std::size_t node = pooled_record_bytes(RecordKind::node);
    return surfaces * (pooled_record_bytes(RecordKind::surface) + node) +
           corners * (node + pooled_record_bytes(RecordKind::corner) + pooled_record_bytes(RecordKind::vertex));
}

// Appends to a list under construction, keeping its tail at hand.
void append(HostList **&tail, void *item) {
    // May throw before anything is linked; the item then still belongs to the caller, who has to
    // free it.
    auto *node = new_object_record<HostList>(RecordKind::node);
    node->item = item;
    *tail = node;
    // tail holds the address of the link that ends the list, so the first append sets the head by
    // the same store as later ones.
    tail = &node->next;
}

} // namespace

// The last selected object is the destination, those before it are sources. The forecast uses the
// counts add_object stored and walks no lists.
void reserve_bake_records() {
    const auto &selection = scene().selection;
    if (selection.size() < 2 || !selection.back())
        return;
    const HostObject &destination = *selection.back();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i + 1 < selection.size(); ++i) {
        if (!selection[i])
            continue;
        const HostObject &source = *selection[i];
        // For triangles, a source of 1000 surfaces and a destination of 200 count 11000 + 2200 +
        // 2200 = 15400 records.
        bytes += working_copy_bytes(source.surface_count, source.corner_count) +
                 working_copy_bytes(destination.surface_count, destination.corner_count) +
                 working_copy_bytes(std::min(source.surface_count, destination.surface_count),
                                    std::min(source.corner_count, destination.corner_count));
    }
    reserve_large(RecordOwner::loose, bytes);
}

// Object pointers, selection nodes and loose records obtained earlier are invalid afterwards.
void reset() {
    SceneState &state = scene();
    state.objects.clear();
    state.textures.clear();
    state.selection.clear();
    state.selection_nodes.clear();
    state.commands.clear();
    state.menu.clear();
    state.export_answer.reset();
    state.events.clear();
    // clear() alone would keep the capacity of a long recording.
    state.events.shrink_to_fit();
    state.listener = nullptr;
    state.keep_events = true;
    state.last_texture_error.clear();
    state.reload_pixels = true;
    state.deferred_release = false;
    state.out_of_memory = false;
    free_all_loose_records();
}

// Returns null for a mesh it can't represent, and throws bad_alloc when memory runs out; the scene
// gains no object in either case.
HostObject *add_object(const Mesh &mesh) {
    for (const Face &face : mesh.faces) {
        // numvert is an unsigned short: 65535 corners fit, but 65536 would be stored as 0.
        if (face.corners.size() > 0xffff)
            return nullptr;
        // Checked here so that the corner loop below can index the vertex table untested.
        for (const Corner &corner : face.corners)
            if (corner.vertex < 0 || static_cast<std::size_t>(corner.vertex) >= mesh.vertices.size())
                return nullptr;
    }

    std::size_t corners = 0;
    for (const Face &face : mesh.faces)
        corners += face.corners.size();
    const std::size_t node = pooled_record_bytes(RecordKind::node);
    // A cube of 8 vertices and 6 four-cornered faces takes (8 + 6 + 24) * 2 = 76 records, as
    // corners share the object's vertices.
    reserve_large(RecordOwner::object,
                  mesh.vertices.size() * (pooled_record_bytes(RecordKind::vertex) + node) +
                      mesh.faces.size() * (pooled_record_bytes(RecordKind::surface) + node) +
                      corners * (pooled_record_bytes(RecordKind::corner) + node));

    auto object = std::make_unique<HostObject>();
    object->name = mesh.name;
    object->surface_count = mesh.faces.size();
    object->corner_count = corners;
    std::vector<HostVertex *> vertices;
    vertices.reserve(mesh.vertices.size());
    HostList **vertex_tail = &object->vertices;
    for (const auto &position : mesh.vertices) {
        auto *vertex = new_object_record<HostVertex>(RecordKind::vertex);
        *vertex = {position[0], position[1], position[2]};
        // Until append links it, only this local variable knows the vertex; once linked, the
        // object's destructor frees it.
        try {
            append(vertex_tail, vertex);
        } catch (...) {
            free_record(vertex);
            throw;
        }
        vertices.push_back(vertex);
    }

    HostList **surface_tail = &object->surfaces;
    // Faces in shuffled order reach their vertices all over the table: the
    // vertices of a face some way ahead are fetched early.
    constexpr std::size_t ahead = 8;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face &face = mesh.faces[f];
        // Only the table's slots are fetched, since a corner copies the pointer without reading
        // the vertex. Face 0 fetches for face 8; the last eight faces fetch nothing.
        if (f + ahead < mesh.faces.size())
            for (const Corner &corner : mesh.faces[f + ahead].corners)
                __builtin_prefetch(&vertices[static_cast<std::size_t>(corner.vertex)]);
        auto *surface = new_object_record<HostSurface>(RecordKind::surface);
        try {
            // Linked while still blank, so that if a later corner fails, the destructor finds this
            // surface and the corners hung on it so far.
            append(surface_tail, surface);
        } catch (...) {
            free_record(surface);
            throw;
        }
        surface->numvert = static_cast<unsigned short>(face.corners.size());
        surface->flags = face.flags;
        for (int axis = 0; axis < 3; ++axis)
            surface->normal[axis] = face.normal[axis];
        HostList **corner_tail = &surface->vertlist;
        for (const Corner &corner : face.corners) {
            auto *record = new_object_record<SurfaceVertex>(RecordKind::corner);
            record->vertex = vertices[corner.vertex];
            record->tx = corner.tx;
            record->ty = corner.ty;
            for (int axis = 0; axis < 3; ++axis)
                record->normal[axis] = corner.normal[axis];
            try {
                append(corner_tail, record);
            } catch (...) {
                free_record(record);
                throw;
            }
        }
    }

    HostObject *result = object.get();
    // If the vector can't grow, object has not been moved from and still frees its records.
    scene().objects.push_back(std::move(object));
    return result;
}

// Corners are matched to vertices by address, so two vertices at the same position stay separate.
Mesh object_mesh(const HostObject *object) {
    Mesh mesh;
    if (!object)
        return mesh;
    mesh.name = object->name;
    std::unordered_map<const HostVertex *, int> index_of;
    // A null vertex takes a place at the origin, keeping indices in step with the list: A, null, B
    // become 0, 1, 2, and a corner without a vertex then reads back as 1.
    auto add_vertex = [&](const HostVertex *vertex) {
        int index = static_cast<int>(mesh.vertices.size());
        if (vertex)
            mesh.vertices.push_back({vertex->x, vertex->y, vertex->z});
        else
            mesh.vertices.push_back({0.0f, 0.0f, 0.0f});
        index_of.emplace(vertex, index);
        return index;
    };
    for (const HostList *node = object->vertices; node; node = node->next)
        add_vertex(static_cast<const HostVertex *>(node->item));

    for (const HostList *node = object->surfaces; node; node = node->next) {
        const auto *surface = static_cast<const HostSurface *>(node->item);
        if (!surface)
            continue;
        Face face;
        face.flags = surface->flags;
        face.normal = {surface->normal[0], surface->normal[1], surface->normal[2]};
        for (const HostList *corner_node = surface->vertlist; corner_node; corner_node = corner_node->next) {
            const auto *record = static_cast<const SurfaceVertex *>(corner_node->item);
            if (!record)
                continue;
            Corner corner;
            auto found = index_of.find(record->vertex);
            // A corner that points outside the object's vertex list still
            // reads back, with its vertex appended.
            corner.vertex = found != index_of.end() ? found->second : add_vertex(record->vertex);
            corner.tx = record->tx;
            corner.ty = record->ty;
            corner.normal = {record->normal[0], record->normal[1], record->normal[2]};
            face.corners.push_back(corner);
        }
        mesh.faces.push_back(std::move(face));
    }
    return mesh;
}

// Returns a reference, so the null case needs a string that outlives the call.
const std::string &object_name(const HostObject *object) {
    static const std::string none;
    return object ? object->name : none;
}

std::vector<HostObject *> objects() {
    std::vector<HostObject *> result;
    for (const auto &object : scene().objects)
        result.push_back(object.get());
    return result;
}

bool ran_out_of_memory() { return scene().out_of_memory; }

// The nodes are vector elements without a record header, so they must never reach free_record.
// Another select may move or overwrite them.
void select(const std::vector<HostObject *> &selected) {
    SceneState &state = scene();
    state.selection = selected;
    // Sized in full before any address is taken, since growing later would leave the next links
    // dangling.
    state.selection_nodes.assign(selected.size(), HostList{});
    for (std::size_t i = 0; i < selected.size(); ++i) {
        state.selection_nodes[i].item = selected[i];
        state.selection_nodes[i].next = i + 1 < selected.size() ? &state.selection_nodes[i + 1] : nullptr;
    }
}

} // namespace host

extern "C" {

HostList *ac_selection_get_objects_ordered(void) {
    auto &nodes = scene().selection_nodes;
    return nodes.empty() ? nullptr : nodes.data();
}

// The object's own list, not a copy: changes made through it change the object.
HostList *ac_object_get_surfacelist(HostObject *object) { return object ? object->surfaces : nullptr; }

HostList *ac_object_get_vertexlist(HostObject *object) { return object ? object->vertices : nullptr; }

} // extern "C"
