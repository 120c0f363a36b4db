#include "host/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

host::Mesh two_faces() {
    host::Mesh mesh;
    mesh.name = "pair";
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    mesh.faces.push_back({{{0, 0.0f, 0.0f}, {1, 1.0f, 0.0f}, {2, 1.0f, 1.0f}, {3, 0.0f, 1.0f}}, 1, {0, 0, 1}});
    mesh.faces.push_back({{{1, 0.5f, 0.5f}, {4, 0.25f, 0.0f}, {2, 0.0f, 0.75f}}, 2, {0, 0, 1}});
    return mesh;
}

bool same_mesh(const host::Mesh &a, const host::Mesh &b) {
    if (a.vertices != b.vertices || a.faces.size() != b.faces.size())
        return false;
    for (std::size_t f = 0; f < a.faces.size(); ++f) {
        const auto &fa = a.faces[f];
        const auto &fb = b.faces[f];
        if (fa.flags != fb.flags || fa.normal != fb.normal || fa.corners.size() != fb.corners.size())
            return false;
        for (std::size_t c = 0; c < fa.corners.size(); ++c) {
            const auto &ca = fa.corners[c];
            const auto &cb = fb.corners[c];
            if (ca.vertex != cb.vertex || ca.tx != cb.tx || ca.ty != cb.ty || ca.normal != cb.normal)
                return false;
        }
    }
    return true;
}

// The working copy the bake makes: surfaces, then corner lists, then one
// vertex copy per corner.
HostList *working_copy(HostObject *object) {
    HostList *copy = list_clone_all(ac_object_get_surfacelist(object), sizeof(HostSurface));
    for (HostList *node = copy; node; node = node->next) {
        auto *surface = static_cast<HostSurface *>(node->item);
        surface->vertlist = list_clone_all(surface->vertlist, sizeof(SurfaceVertex));
        for (int i = 0; i < surface->numvert; ++i) {
            auto *corner = static_cast<SurfaceVertex *>(list_get_item(surface->vertlist, i));
            corner->vertex = vertex_clone(corner->vertex);
        }
    }
    return copy;
}

class SurfaceListFree : public ::testing::Test {
protected:
    void TearDown() override { host::reset(); }
};

TEST_F(SurfaceListFree, WorkingCopyIsReleasedWholeAndTheObjectKept) {
    host::Mesh mesh = two_faces();
    HostObject *object = host::add_object(mesh);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(host::live_plugin_records(), 0u);

    HostList *copy = working_copy(object);
    // 2 surface nodes + 2 surfaces + 7 corner nodes + 7 corners + 7 vertices.
    EXPECT_EQ(host::live_plugin_records(), 25u);
    auto *first = static_cast<HostSurface *>(copy->item);
    auto *corner = static_cast<SurfaceVertex *>(first->vertlist->item);
    corner->vertex->x = 99.0f; // the copies are the plug-in's to move
    surface_get_triangulations(first);

    ac_surfacelist_free(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(host::live_plugin_records(), 0u);
    EXPECT_TRUE(same_mesh(host::object_mesh(object), mesh));
}

TEST_F(SurfaceListFree, SurfacesStillOnTheObjectsCornersLeaveThemAlone) {
    host::Mesh mesh = two_faces();
    HostObject *object = host::add_object(mesh);
    HostList *copy = list_clone_all(ac_object_get_surfacelist(object), sizeof(HostSurface));
    // The plug-in may also hand back a list that holds an object's own surface.
    list_add_item_head(&copy, ac_object_get_surfacelist(object)->item);
    EXPECT_EQ(host::live_plugin_records(), 5u);
    ac_surfacelist_free(&copy);
    EXPECT_EQ(host::live_plugin_records(), 0u);
    EXPECT_TRUE(same_mesh(host::object_mesh(object), mesh));
}

TEST_F(SurfaceListFree, BakeSurfacesWithTriangulationsAreReleased) {
    HostList *bake = nullptr;
    for (int corners : {0, 3, 4, 6}) {
        HostSurface *surface = new_surface();
        for (int i = 0; i < corners; ++i) {
            float angle = 6.2831853f * i / corners;
            // A dent at corner 1 of the hexagon makes it concave.
            float radius = (corners == 6 && i == 1) ? 0.2f : 1.0f;
            surface_add_vertex(surface, new_vertex_set(radius * std::cos(angle), radius * std::sin(angle), 0), 0.5f,
                               0.5f);
        }
        EXPECT_EQ(surface->numvert, corners);
        surface_get_triangulations(surface);
        surface_get_triangulations(surface);
        list_add_item_head(&bake, surface);
    }
    EXPECT_GT(host::live_plugin_records(), 0u);
    ac_surfacelist_free(&bake);
    EXPECT_EQ(bake, nullptr);
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(SurfaceListFree, SharedRecordsAreFreedOnce) {
    HostVertex *shared = new_vertex_set(1, 2, 3);
    HostSurface *a = new_surface();
    HostSurface *b = new_surface();
    surface_add_vertex(a, shared, 0, 0);
    surface_add_vertex(a, shared, 0, 0);
    surface_add_vertex(b, shared, 0, 0);
    HostList *list = nullptr;
    list_add_item_head(&list, a);
    list_add_item_head(&list, b);
    list_add_item_head(&list, a); // the same surface twice
    ac_surfacelist_free(&list);
    EXPECT_EQ(host::live_plugin_records(), 0u);

    HostList *empty = nullptr;
    ac_surfacelist_free(&empty);
    ac_surfacelist_free(nullptr);
}

// A surface whose corners could not be added (the allocation failed) lies
// in the list like any other; the walk reads ahead of itself and must not
// step from its empty corner list (the sanitizer build stops on an offset
// from null).
TEST_F(SurfaceListFree, SurfacesWithoutCornersAmongOthersAreFreed) {
    HostList *list = nullptr;
    for (int i = 0; i < 12; ++i) {
        HostSurface *surface = new_surface();
        if (i % 3 != 1)
            surface_add_vertex(surface, new_vertex_set(float(i), 0, 0), 0, 0);
        list_add_item_head(&list, surface);
    }
    ac_surfacelist_free(&list);
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(SurfaceListFree, SmallListFreedAmongManyLiveRecordsLeavesTheOthers) {
    HostList *many = nullptr;
    for (int i = 0; i < 200; ++i)
        list_add_item_head(&many, new_vertex_set(float(i), 0, 0));
    HostList *few = nullptr;
    HostSurface *surface = new_surface();
    surface_add_vertex(surface, new_vertex_set(0, 0, 0), 0, 0);
    list_add_item_head(&few, surface);
    EXPECT_EQ(host::live_plugin_records(), 405u);
    ac_surfacelist_free(&few);
    EXPECT_EQ(host::live_plugin_records(), 400u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(static_cast<HostVertex *>(list_get_item(many, 199 - i))->x, float(i));
    ac_surfacelist_free(&many);
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

// Three large lists made surface by surface in turn, so that their records
// lie mixed in memory over many pool chunks, with four-corner surfaces that
// carry triangulations and raw copies of odd size among them. Freeing one
// list releases exactly its records; the others keep their values.
TEST_F(SurfaceListFree, LargeListFreedAmongOthersReleasesOnlyItsOwn) {
    constexpr int per_list = 30000;
    HostList *lists[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < per_list; ++i)
        for (int l = 0; l < 3; ++l) {
            HostSurface *surface = new_surface();
            const int corners = i % 5 == 0 ? 4 : 3;
            for (int c = 0; c < corners; ++c)
                surface_add_vertex(surface, new_vertex_set(float(i), float(l), float(c)), 0, 0);
            if (corners == 4)
                surface_get_triangulations(surface);
            list_add_item_head(&lists[l], surface);
        }
    HostList *odd = list_clone_all(lists[1], 7);
    const std::size_t per_surface = 2 + 3 * 3; // node, surface, and per corner a node, corner, vertex
    const std::size_t each = per_list * per_surface + per_list / 5 * 3;
    EXPECT_EQ(host::live_plugin_records(), 3 * each + 2 * per_list);

    ac_surfacelist_free(&lists[1]);
    EXPECT_EQ(lists[1], nullptr);
    EXPECT_EQ(host::live_plugin_records(), 2 * each + 2 * per_list);
    for (int l : {0, 2}) {
        int i = per_list - 1;
        for (HostList *node = lists[l]; node; node = node->next, --i) {
            auto *surface = static_cast<HostSurface *>(node->item);
            ASSERT_EQ(surface->numvert, i % 5 == 0 ? 4 : 3);
            auto *last = static_cast<SurfaceVertex *>(list_get_item(surface->vertlist, surface->numvert - 1));
            ASSERT_EQ(last->vertex->x, float(i));
            ASSERT_EQ(last->vertex->y, float(l));
            ASSERT_EQ(last->vertex->z, float(surface->numvert - 1));
        }
        EXPECT_EQ(i, -1);
    }
    ac_surfacelist_free(&odd);
    EXPECT_EQ(host::live_plugin_records(), 2 * each);
    ac_surfacelist_free(&lists[0]);
    EXPECT_EQ(host::live_plugin_records(), each);
    host::reset();
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(SurfaceListFree, ResetReleasesWhatThePluginForgot) {
    HostObject *object = host::add_object(two_faces());
    working_copy(object);
    new_surface();
    new_vertex_set(0, 0, 0);
    EXPECT_GT(host::live_plugin_records(), 0u);
    host::reset();
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

// A command that makes a working copy of the object below, triangulates it
// and hands it back, noting the plug-in's records left after each step.
HostObject *command_object = nullptr;
std::size_t made_records = 0, records_after_free = 0;

void copy_and_free_command() {
    HostList *copy = working_copy(command_object);
    for (HostList *node = copy; node; node = node->next)
        surface_get_triangulations(static_cast<HostSurface *>(node->item));
    made_records = host::live_plugin_records();
    ac_surfacelist_free(&copy);
    EXPECT_EQ(copy, nullptr);
    records_after_free = host::live_plugin_records();
}

TEST_F(SurfaceListFree, ADeferringCommandsListsAreFreedWhenItReturns) {
    const host::Mesh mesh = two_faces();
    const struct {
        bool deferred;
        bool freed_at_once;
    } cases[] = {{false, true}, {true, false}};
    for (const auto &c : cases) {
        host::reset();
        command_object = host::add_object(mesh);
        ac_add_command("copy_and_free", copy_and_free_command);
        host::set_deferred_release(c.deferred);
        made_records = records_after_free = 0;
        ASSERT_TRUE(host::run_action("ac3d copy_and_free"));
        EXPECT_EQ(made_records, 25u);
        EXPECT_EQ(records_after_free, c.freed_at_once ? 0u : made_records) << "deferred " << c.deferred;
        EXPECT_EQ(host::live_plugin_records(), 0u) << "deferred " << c.deferred;
        EXPECT_TRUE(same_mesh(host::object_mesh(command_object), mesh));
    }

    // Outside a command, and after reset(), a list is freed as it is handed back.
    HostList *copy = working_copy(command_object);
    ac_surfacelist_free(&copy);
    EXPECT_EQ(host::live_plugin_records(), 0u);
    host::reset();
    command_object = host::add_object(mesh);
    ac_add_command("copy_and_free", copy_and_free_command);
    ASSERT_TRUE(host::run_action("ac3d copy_and_free"));
    EXPECT_EQ(records_after_free, 0u);
}

// A grid of 2 n^2 triangles, each corner's texture coordinates its position.
host::Mesh triangle_grid(int n) {
    host::Mesh mesh;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh.vertices.push_back({static_cast<float>(x), static_cast<float>(y), 0.25f * static_cast<float>(x % 3)});
    auto corner = [&](int x, int y) {
        return host::Corner{y * (n + 1) + x, static_cast<float>(x), static_cast<float>(y), {0, 0, 1}};
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            mesh.faces.push_back({{corner(x, y), corner(x + 1, y), corner(x + 1, y + 1)}, 0, {0, 0, 1}});
            mesh.faces.push_back({{corner(x, y), corner(x + 1, y + 1), corner(x, y + 1)}, 0, {0, 0, 1}});
        }
    return mesh;
}

// Room for a large object's records and for a bake's working copies is laid
// out ahead on several threads; each record must still be its own.
TEST_F(SurfaceListFree, RoomMadeAheadKeepsALargeBakesRecordsApart) {
    host::set_sort_threads(4);
    const host::Mesh mesh = triangle_grid(400);
    HostObject *source = host::add_object(mesh);
    HostObject *destination = host::add_object(mesh);
    ASSERT_NE(destination, nullptr);
    host::select({source, destination});
    host::reserve_bake_records();
    HostList *copies[2] = {working_copy(source), working_copy(destination)};
    for (HostList *copy : copies) {
        std::size_t f = 0, wrong = 0;
        for (HostList *node = copy; node; node = node->next, ++f) {
            const auto *surface = static_cast<const HostSurface *>(node->item);
            std::size_t k = 0;
            for (HostList *c = surface->vertlist; c; c = c->next, ++k) {
                const auto *corner = static_cast<const SurfaceVertex *>(c->item);
                const auto &at = mesh.vertices[static_cast<std::size_t>(mesh.faces[f].corners[k].vertex)];
                wrong += corner->vertex->x != at[0] || corner->vertex->y != at[1] || corner->vertex->z != at[2] ||
                         corner->tx != at[0] || corner->ty != at[1];
            }
            wrong += k != 3;
        }
        EXPECT_EQ(f, mesh.faces.size());
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_TRUE(same_mesh(host::object_mesh(source), mesh));
    EXPECT_TRUE(same_mesh(host::object_mesh(destination), mesh));
    for (HostList *&copy : copies)
        ac_surfacelist_free(&copy);
    EXPECT_EQ(host::live_plugin_records(), 0u);
    host::set_sort_threads(1);
}

} // namespace
