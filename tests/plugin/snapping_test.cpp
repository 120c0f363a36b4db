// Working copies of a mesh: centring on the bounding box, snapping to the
// 0.0001 grid, and the host's own objects left alone.
#include "correspondence/correspondence.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Position = std::array<float, 3>;

// Checks the working copies of an object's surfaces: clone_surface_list makes one,
// snap_surface_list takes a centre away from its vertices and rounds them to the grid, and
// object_centre supplies that centre where a test does not choose its own. corner_positions
// flattens a copy so that it can be compared with plain numbers. The tests compare floats exactly,
// without a tolerance. A test that clones a list also frees it with ac_surfacelist_free.
host::Mesh triangle_mesh(Position a, Position b, Position c) {
    host::Mesh mesh;
    mesh.vertices = {a, b, c};
    host::Face face;
    face.corners = std::vector<host::Corner>{{0, 0.0f, 0.0f, {}}, {1, 1.0f, 0.0f, {}}, {2, 0.0f, 1.0f, {}}};
    mesh.faces = {face};
    return mesh;
}

// Corner positions of a surface list, surface by surface.
std::vector<std::vector<Position>> corner_positions(HostList *surfaces) {
    std::vector<std::vector<Position>> result;
    // Two nested lists are walked, surfaces and then their corners, and each corner's vertex is
    // read through its pointer. The coordinates are copied out, so the result outlives the list.
    for (HostList *node = surfaces; node; node = node->next) {
        HostSurface *surface = static_cast<HostSurface *>(node->item);
        std::vector<Position> corners;
        for (HostList *c = surface->vertlist; c; c = c->next) {
            HostVertex *v = static_cast<SurfaceVertex *>(c->item)->vertex;
            corners.push_back({v->x, v->y, v->z});
        }
        result.push_back(corners);
    }
    return result;
}

class Snapping : public ::testing::Test {
protected:
    void SetUp() override { host::reset(); }
    void TearDown() override { host::reset(); }
};

TEST_F(Snapping, NearestGridStepWithHalvesGoingUp) {
    struct Case {
        const char *shows;
        float value;
        float centre;
        float expected;
    };
    // Expected values multiply the step count by this float widened to double and round to float
    // once at the end, so they match bit for bit.
    const float step = 0.0001f;
    // Halves go toward positive infinity, as with floor(n + 0.5): 312.5 becomes 313, but -312.5
    // becomes -312. Rounding halves away from zero would give -313 and fail the negative cases.
    const Case cases[] = {
        // 1/32 and 3/32 are exactly 312.5 and 937.5 steps.
        {"positive half step goes up", 0.03125f, 0.0f, static_cast<float>(313 * static_cast<double>(step))},
        {"negative half step goes up, toward zero", -0.03125f, 0.0f,
         static_cast<float>(-312 * static_cast<double>(step))},
        {"another positive half step", 0.09375f, 0.0f, static_cast<float>(938 * static_cast<double>(step))},
        {"another negative half step", -0.09375f, 0.0f, static_cast<float>(-937 * static_cast<double>(step))},
        {"half step measured from the centre", 1.03125f, 1.0f, static_cast<float>(313 * static_cast<double>(step))},
        {"below half a step goes down", 0.00004f, 0.0f, 0.0f},
        {"negative below half a step goes to zero", -0.00004f, 0.0f, 0.0f},
        {"negative beyond half a step goes down a whole step", -0.00013f, 0.0f,
         static_cast<float>(-1 * static_cast<double>(step))},
        // The grid constant is the float 0.0001, not the double: here the two
        // give different floats (-199.999603 with the double).
        {"the single-precision grid constant", -199.9996f, 0.0f, -199.999588f},
    };
    for (const Case &c : cases) {
        host::reset();
        // The tested value sits on all three axes of the first vertex, so one mesh shows that x, y
        // and z are treated alike.
        HostObject *object = host::add_object(triangle_mesh({c.value, c.value, c.value}, {0, 0, 0}, {0, 0, 0}));
        ASSERT_NE(object, nullptr);
        HostList *copy = clone_surface_list(ac_object_get_surfacelist(object));
        snap_surface_list(copy, HostVertex{c.centre, c.centre, c.centre});
        auto positions = corner_positions(copy);
        // Stops the test here if the copy has no single surface, since the loop below indexes the
        // first one.
        ASSERT_EQ(positions.size(), 1u);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(positions[0][0][axis], c.expected) << c.shows << " axis " << axis;
        ac_surfacelist_free(&copy);
    }
}

TEST_F(Snapping, ObjectCentreIsTheBoundingBoxCentre) {
    host::Mesh empty;
    // An object without vertices has no extremes, and its centre is expected to be the origin.
    HostVertex none = object_centre(host::add_object(empty));
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);

    host::Mesh single;
    single.vertices = {{3.5f, -2.0f, 7.25f}};
    // Lowest and highest are the same vertex here, so the centre is that vertex unchanged.
    HostVertex one = object_centre(host::add_object(single));
    EXPECT_EQ(one.x, 3.5f);
    EXPECT_EQ(one.y, -2.0f);
    EXPECT_EQ(one.z, 7.25f);

    host::Mesh spread;
    // The extremes of each axis sit in different vertices, none in the first.
    spread.vertices = {{0, 0, 0}, {-4, 1, 2}, {2, -6, 1}, {1, 3, -8}, {-1, 2, 10}};
    // x runs from -4 to 2, y from -6 to 3 and z from -8 to 10, giving -1, -1.5 and 1. An average
    // of the vertices would differ: x would come to -0.4.
    HostVertex centre = object_centre(host::add_object(spread));
    EXPECT_EQ(centre.x, -1.0f);
    EXPECT_EQ(centre.y, -1.5f);
    EXPECT_EQ(centre.z, 1.0f);
}

// A bumpy grid whose coordinates are multiples of 1/64, so that moving it by
// whole binary fractions is exact in float.
host::Mesh bumpy_grid(int cells, Position offset) {
    host::Mesh mesh;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            mesh.vertices.push_back({i / 8.0f + offset[0], j / 8.0f + offset[1],
                                     static_cast<float>((i * 7 + j * 3) % 11) / 64.0f + offset[2]});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // Vertices are stored row by row, cells + 1 to a row. With 6 cells, the first quad
            // uses 0, 1, 8 and 7, going around its edge.
            int v = j * (cells + 1) + i;
            host::Face face;
            face.corners = std::vector<host::Corner>{
                {v, 0, 0, {}}, {v + 1, 0, 0, {}}, {v + cells + 2, 0, 0, {}}, {v + cells + 1, 0, 0, {}}};
            mesh.faces.push_back(face);
        }
    return mesh;
}

TEST_F(Snapping, TwoCopiesMovedAsAWholeSnapAlike) {
    HostObject *here = host::add_object(bumpy_grid(6, {0, 0, 0}));
    // These offsets are exact in binary, so the moved vertices carry no rounding error and any
    // difference after centring comes from the code under test.
    HostObject *moved = host::add_object(bumpy_grid(6, {12.5f, -3.25f, 100.0f}));
    HostList *a = clone_surface_list(ac_object_get_surfacelist(here));
    HostList *b = clone_surface_list(ac_object_get_surfacelist(moved));
    // Each copy is centred on its own object; with a shared centre the offset between the two
    // would remain.
    snap_surface_list(a, object_centre(here));
    snap_surface_list(b, object_centre(moved));
    auto pa = corner_positions(a);
    auto pb = corner_positions(b);
    EXPECT_EQ(pa, pb);
    // Centred: the grid spans -0.375..0.375 in x and y around its own centre.
    EXPECT_EQ(pa[0][0][0], -0.375f);
    // -0.375 is 3750 whole steps below 0, so the rounding leaves it unchanged.
    EXPECT_EQ(pa[0][0][1], -0.375f);
    ac_surfacelist_free(&a);
    ac_surfacelist_free(&b);
}

TEST_F(Snapping, SharedVertexSnappedOncePerCorner) {
    // Four triangles around vertex 0, far from the origin so that a second
    // centring or snapping of the same copy would show.
    host::Mesh mesh;
    mesh.vertices = {{10.25f, 20.5f, 30.0f}, {11, 20, 30}, {10, 21, 30}, {9, 20, 30}, {10, 19, 30.5f}};
    // The modulo closes the fan: the last triangle, k = 3, uses vertices 0, 4 and 1.
    for (int k = 0; k < 4; ++k) {
        host::Face face;
        face.corners = std::vector<host::Corner>{{0, 0, 0, {}}, {1 + k, 0, 0, {}}, {1 + (k + 1) % 4, 0, 0, {}}};
        mesh.faces.push_back(face);
    }
    HostObject *object = host::add_object(mesh);
    HostVertex centre = object_centre(object);
    EXPECT_EQ(centre.x, 10.0f);
    EXPECT_EQ(centre.y, 20.0f);
    EXPECT_EQ(centre.z, 30.25f);

    HostList *copy = clone_surface_list(ac_object_get_surfacelist(object));
    snap_surface_list(copy, centre);
    // Vertex 0 less the centre: 10.25 - 10, 20.5 - 20 and 30 - 30.25. Centring x a second time
    // would give -9.75.
    const Position shared_expected = {0.25f, 0.5f, -0.25f};
    std::vector<HostVertex *> shared_copies;
    HostList *host_vertices = ac_object_get_vertexlist(object);
    for (auto &surface : corner_positions(copy))
        EXPECT_EQ(surface[0], shared_expected);
    // If corners shared a vertex copy, snapping corner by corner would move it four times; if they
    // pointed at the host's vertex, snapping would change the host's object.
    for (HostList *node = copy; node; node = node->next) {
        auto *surface = static_cast<HostSurface *>(node->item);
        auto *corner = static_cast<SurfaceVertex *>(surface->vertlist->item);
        for (HostVertex *seen : shared_copies)
            EXPECT_NE(corner->vertex, seen) << "one vertex copy per corner";
        for (HostList *h = host_vertices; h; h = h->next)
            EXPECT_NE(corner->vertex, h->item) << "the copy is not the host's vertex";
        // Added only after the comparisons, so a vertex is not compared with itself.
        shared_copies.push_back(corner->vertex);
    }
    ac_surfacelist_free(&copy);

    // Read back after the copy has been snapped and freed, so damage to the host's vertices from
    // either step would show.
    host::Mesh after = host::object_mesh(object);
    EXPECT_EQ(after.vertices, mesh.vertices);
}

// The working copy keeps every field of the host's records, the trailing
// floats of surfaces and corners included, whatever the build's record sizes.
TEST_F(Snapping, WorkingCopyKeepsWholeRecords) {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    host::Face face;
    face.flags = 0x1234;
    face.normal = {0.25f, 0.5f, 0.75f};
    // The texture coordinates and normals differ from corner to corner, so a field that is
    // skipped, swapped or taken from another corner shows up.
    face.corners = std::vector<host::Corner>{{0, 0.125f, 0.25f, {1.0f, 2.0f, 3.0f}},
                                             {1, 0.375f, 0.5f, {4.0f, 5.0f, 6.0f}},
                                             {2, 0.625f, 0.75f, {7.0f, 8.0f, 9.0f}}};
    // The same face twice gives two surfaces, so the copy has to continue past the first.
    mesh.faces = {face, face};
    HostObject *object = host::add_object(mesh);
    HostList *copy = clone_surface_list(ac_object_get_surfacelist(object));
    ASSERT_EQ(list_count(copy), 2);
    for (HostList *node = copy; node; node = node->next) {
        auto *surface = static_cast<HostSurface *>(node->item);
        EXPECT_EQ(surface->numvert, 3);
        EXPECT_EQ(surface->flags, 0x1234);
        EXPECT_EQ(surface->normal[0], 0.25f);
        EXPECT_EQ(surface->normal[2], 0.75f);
        ASSERT_EQ(list_count(surface->vertlist), 3);
        for (int i = 0; i < 3; ++i) {
            // Looking corners up by index also checks that the copy keeps their order.
            auto *corner = static_cast<SurfaceVertex *>(list_get_item(surface->vertlist, i));
            EXPECT_EQ(corner->tx, face.corners[i].tx);
            EXPECT_EQ(corner->ty, face.corners[i].ty);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(corner->normal[k], face.corners[i].normal[k]) << "corner " << i << " float " << k;
        }
    }
    ac_surfacelist_free(&copy);
    // The host's object still exists at this point, so the count covers the plugin's copy and not
    // the host's own records.
    EXPECT_EQ(host::live_plugin_records(), 0u);
    // A null list is a valid empty input and clones to null.
    EXPECT_EQ(clone_surface_list(nullptr), nullptr);
}

TEST_F(Snapping, NonFiniteCoordinatesStayNonFinite) {
    const float inf = INFINITY;
    HostObject *object = host::add_object(triangle_mesh({NAN, inf, -inf}, {0, 0, 0}, {1, 1, 1}));
    HostList *copy = clone_surface_list(ac_object_get_surfacelist(object));
    snap_surface_list(copy, HostVertex{0, 0, 0});
    auto p = corner_positions(copy);
    // A NaN is unequal even to itself, so it needs isnan; the infinities can be compared directly.
    EXPECT_TRUE(std::isnan(p[0][0][0]));
    EXPECT_EQ(p[0][0][1], inf);
    EXPECT_EQ(p[0][0][2], -inf);
    // The finite corner of the same triangle must still snap normally: 1 is 10000 steps.
    EXPECT_EQ(p[0][2], (Position{1, 1, 1}));
    ac_surfacelist_free(&copy);

    // Finite but far apart: the centred difference leaves float's range and
    // becomes an infinity rather than an undefined conversion.
    HostObject *wide = host::add_object(triangle_mesh({3e38f, 0, 0}, {-3e38f, 0, 0}, {0, 0, 0}));
    HostList *wide_copy = clone_surface_list(ac_object_get_surfacelist(wide));
    // 3e38 - (-3e38) is 6e38, beyond the largest float of about 3.4e38. The centre is given by
    // hand to force this.
    snap_surface_list(wide_copy, HostVertex{-3e38f, 0, 0});
    EXPECT_EQ(corner_positions(wide_copy)[0][0][0], inf);
    ac_surfacelist_free(&wide_copy);
}

} // namespace
