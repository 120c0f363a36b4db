// The ordering that lines up corresponding surfaces of two meshes.
#include "correspondence/correspondence.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace {

// Filled positionally in the tables below: {0, 1, 0} gives a bare position with the other five
// floats zero, and a fourth and fifth value set tx and ty.
struct CornerValues {
    float x, y, z;
    float tx = 0.0f, ty = 0.0f;
    float n0 = 0.0f, n1 = 0.0f, n2 = 0.0f;
};

// Surface records built by hand, laid out exactly as the host hands them out.
class Surfaces {
public:
    // Builds one surface whose corner list follows the order of the vector. The returned pointer
    // belongs to this object and is good only while it lives, so each test keeps its Surfaces
    // alive until its last comparison.
    HostSurface *make(const std::vector<CornerValues> &corners, float f0 = 0.0f, float f1 = 0.0f, float f2 = 0.0f) {
        HostSurface &surface = surfaces_.emplace_back();
        surface.numvert = static_cast<unsigned short>(corners.size());
        surface.flags = 0;
        surface.normal[0] = f0;
        surface.normal[1] = f1;
        surface.normal[2] = f2;
        // Null means no node is linked yet, so the first corner's node goes into vertlist and each
        // later one onto the next of the node before it.
        HostList *previous = nullptr;
        for (const CornerValues &values : corners) {
            // Each corner gets a vertex of its own, even where positions repeat. Coinciding
            // surfaces therefore share no pointers, and an expected 0 has to come from the values.
            HostVertex &vertex = vertices_.emplace_back(HostVertex{values.x, values.y, values.z});
            SurfaceVertex &corner = corners_.emplace_back();
            corner.vertex = &vertex;
            corner.tx = values.tx;
            corner.ty = values.ty;
            corner.normal[0] = values.n0;
            corner.normal[1] = values.n1;
            corner.normal[2] = values.n2;
            HostList &node = nodes_.emplace_back(HostList{&corner, nullptr});
            (previous ? previous->next : surface.vertlist) = &node;
            previous = &node;
        }
        // The loop sets vertlist only through a first corner, so a surface without corners needs
        // its null list written here.
        if (corners.empty())
            surface.vertlist = nullptr;
        return &surface;
    }

private:
    // Deques rather than vectors: appending at the end of a deque leaves existing elements where
    // they are, so the pointers between records and those already handed out stay valid as more
    // surfaces are made.
    std::deque<HostSurface> surfaces_;
    std::deque<HostVertex> vertices_;
    std::deque<SurfaceVertex> corners_;
    std::deque<HostList> nodes_;
};

// Narrows the arguments to surfaces. compare_surfaces also takes the untyped item of a list node,
// as the sort test does, so a mistaken pointer type would otherwise compile.
int order(const HostSurface *a, const HostSurface *b) { return compare_surfaces(a, b); }

const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();

// One triangle lies below the quad in all coordinates and the other above, yet both go first, so
// the corner count has to be compared before any position.
TEST(CompareSurfaces, TriangleGoesBeforeQuadWhereverTheyLie) {
    Surfaces s;
    HostSurface *far_triangle = s.make({{-100, -100, -100}, {-99, -100, -100}, {-100, -99, -100}});
    // The -9 floats are lower than the triangles' zeros and would put the quad first if surface
    // floats were looked at before the corner count.
    HostSurface *quad = s.make({{100, 100, 100}, {101, 100, 100}, {101, 101, 100}, {100, 101, 100}}, -9, -9, -9);
    HostSurface *near_triangle = s.make({{500, 500, 500}, {501, 500, 500}, {500, 501, 500}});
    EXPECT_EQ(order(far_triangle, quad), -1);
    EXPECT_EQ(order(quad, far_triangle), 1);
    EXPECT_EQ(order(near_triangle, quad), -1);
    EXPECT_EQ(order(quad, near_triangle), 1);
}

TEST(CompareSurfaces, PositionKeysGoYThenXThenZCornerByCorner) {
    struct Case {
        const char *shows;
        CornerValues a0, a1;
        CornerValues b0, b1;
        int expected;
    };
    // In most rows a lower key pulls the other way, so a wrong key order flips the sign. In the
    // first, y 0 against 1 gives -1 while x 5 against 0 would give 1. In the last, tx 9 against 0
    // at corner 0 would give 1, but z 1 against 2 at corner 1 gives -1: the positions of both
    // corners come before any texture coordinate.
    const Case cases[] = {
        {"y decides before x", {5, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, -1},
        {"x decides before z", {0, 0, 9}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, -1},
        {"z decides last", {0, 0, 2}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 1},
        {"corner 0 decides before corner 1", {0, 1, 0}, {-9, -9, -9}, {0, 2, 0}, {9, 9, 9}, -1},
        {"corner 1 decides when corner 0 is equal", {1, 1, 1}, {0, 3, 0}, {1, 1, 1}, {0, 2, 0}, 1},
        {"texture coordinates do not outrank positions", {0, 0, 0, 9, 9}, {0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 2}, -1},
    };
    for (const Case &c : cases) {
        Surfaces s;
        // The third corner is the same on both sides, so the result rests on the two corners from
        // the table.
        HostSurface *a = s.make({c.a0, c.a1, {7, 7, 7}});
        HostSurface *b = s.make({c.b0, c.b1, {7, 7, 7}});
        EXPECT_EQ(order(a, b), c.expected) << c.shows;
        EXPECT_EQ(order(b, a), -c.expected) << c.shows;
    }
}

// The same three points are used throughout. The starting corner and the direction are part of the
// key, so an ordering that first rotated corners to a common start would fail here.
TEST(CompareSurfaces, CyclicAndReversedCornerOrdersAreDifferentSurfaces) {
    const CornerValues p0{0, 0, 0}, p1{1, 2, 0}, p2{2, 1, 0};
    Surfaces s;
    HostSurface *base = s.make({p0, p1, p2});
    HostSurface *rotated = s.make({p1, p2, p0});  // corner 0 has y 2 against 0
    HostSurface *reversed = s.make({p0, p2, p1}); // corner 0 equal; corner 1 has y 1 against 2
    EXPECT_EQ(order(base, rotated), -1);
    EXPECT_EQ(order(rotated, base), 1);
    EXPECT_EQ(order(base, reversed), 1);
    EXPECT_EQ(order(reversed, base), -1);
    // Corner 0 has y 0 against 2. With the results above this gives the chain reversed, base,
    // rotated.
    EXPECT_EQ(order(reversed, rotated), -1);
}

TEST(CompareSurfaces, CoincidingSurfacesGoBySurfaceFloatsThenCornerRecords) {
    const CornerValues p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    // Takes the corner by value, so p0, p1 and p2 keep their zero records for the other rows.
    auto with = [](CornerValues c, float tx, float ty, float n0, float n1, float n2) {
        c.tx = tx;
        c.ty = ty;
        c.n0 = n0;
        c.n1 = n1;
        c.n2 = n2;
        return c;
    };
    struct Case {
        const char *shows;
        std::vector<CornerValues> a;
        float af[3];
        std::vector<CornerValues> b;
        float bf[3];
        int expected;
    };
    // Positions are equal within each row, so only the later keys can decide. In the row on corner
    // 0 before corner 1, the last float of corner 0, 1 against 2, gives -1, although tx of corner
    // 1, 0 against -5, would give 1.
    const std::vector<Case> cases = {
        {"equal in every key", {p0, p1, p2}, {0, 0, 1}, {p0, p1, p2}, {0, 0, 1}, 0},
        {"first surface float", {p0, p1, p2}, {-1, 5, 5}, {p0, p1, p2}, {0, 0, 0}, -1},
        {"third surface float", {p0, p1, p2}, {0, 0, 2}, {p0, p1, p2}, {0, 0, 1}, 1},
        {"surface floats outrank corner records",
         {with(p0, 9, 9, 9, 9, 9), p1, p2},
         {0, 0, 0},
         {p0, p1, p2},
         {0, 0, 1},
         -1},
        {"tx first",
         {with(p0, 0.5f, 0, 0, 0, 0), p1, p2},
         {0, 0, 0},
         {with(p0, 0.25f, 1, 0, 0, 0), p1, p2},
         {0, 0, 0},
         1},
        {"then ty",
         {with(p0, 0.5f, 0.1f, 0, 0, 0), p1, p2},
         {0, 0, 0},
         {with(p0, 0.5f, 0.2f, 0, 0, 0), p1, p2},
         {0, 0, 0},
         -1},
        {"then the corner's third further float",
         {with(p0, 0, 0, 1, 1, 3), p1, p2},
         {0, 0, 0},
         {with(p0, 0, 0, 1, 1, 2), p1, p2},
         {0, 0, 0},
         1},
        {"all of corner 0 before corner 1",
         {with(p0, 0, 0, 0, 0, 1), with(p1, 0, 0, 0, 0, 0), p2},
         {0, 0, 0},
         {with(p0, 0, 0, 0, 0, 2), with(p1, -5, 0, 0, 0, 0), p2},
         {0, 0, 0},
         -1},
        {"last corner's record decides",
         {p0, p1, with(p2, 0, 0.75f, 0, 0, 0)},
         {0, 0, 0},
         {p0, p1, with(p2, 0, 0.5f, 0, 0, 0)},
         {0, 0, 0},
         1},
    };
    for (const Case &c : cases) {
        Surfaces s;
        HostSurface *a = s.make(c.a, c.af[0], c.af[1], c.af[2]);
        HostSurface *b = s.make(c.b, c.bf[0], c.bf[1], c.bf[2]);
        EXPECT_EQ(order(a, b), c.expected) << c.shows;
        EXPECT_EQ(order(b, a), -c.expected) << c.shows;
    }
}

TEST(CompareSurfaces, SurfacesWithoutCornersGoFirstAndByTheirFloats) {
    Surfaces s;
    HostSurface *empty_low = s.make({}, 0, 0, -1);
    HostSurface *empty_high = s.make({}, 0, 0, 1);
    HostSurface *empty_high_again = s.make({}, 0, 0, 1);
    // Its coordinates and surface floats are all hugely negative, so any comparison by value would
    // put it first. Only its corner count of 1 against 0 places it after the empty surfaces.
    HostSurface *single = s.make({{-1e30f, -1e30f, -1e30f}}, -1e30f, -1e30f, -1e30f);
    EXPECT_EQ(order(empty_high, single), -1);
    EXPECT_EQ(order(single, empty_low), 1);
    EXPECT_EQ(order(empty_low, empty_high), -1);
    EXPECT_EQ(order(empty_high, empty_low), 1);
    EXPECT_EQ(order(empty_high, empty_high_again), 0);
}

TEST(CompareSurfaces, ExactComparisonWithoutTolerance) {
    Surfaces s;
    const float y = 0.1f;
    HostSurface *a = s.make({{0, y, 0}});
    // nextafter yields the closest float above y, the smallest difference there can be, so even a
    // tiny tolerance would return 0 here.
    HostSurface *b = s.make({{0, std::nextafter(y, 1.0f), 0}});
    HostSurface *negative_zero = s.make({{0, -0.0f, 0}});
    HostSurface *positive_zero = s.make({{0, 0.0f, 0}});
    EXPECT_EQ(order(a, b), -1);
    EXPECT_EQ(order(b, a), 1);
    // The two zeros differ in their sign bit but compare equal as floats, so comparing raw bytes
    // would fail this.
    EXPECT_EQ(order(negative_zero, positive_zero), 0);
}

// A NaN goes after every number, infinities included, and equals another NaN,
// in the coordinates and in the other floats alike.
TEST(CompareSurfaces, NaNGoesAfterEveryNumber) {
    Surfaces s;
    HostSurface *nan_y = s.make({{0, nan_value, 0}});
    HostSurface *nan_z = s.make({{0, 1, nan_value}});
    HostSurface *nan_tx = s.make({{0, 1, 0, nan_value, 0}});
    // Plain < and > are both false when one side is NaN, so a comparison built on them alone would
    // return 0 for NaN against 3. The keys ahead of the tested one are equal in each pair, which
    // leaves the NaN to decide.
    for (float number : {-inf_value, -1.0f, 0.0f, 3.0f, inf_value}) {
        HostSurface *a = s.make({{0, number, 0}});
        EXPECT_EQ(order(nan_y, a), 1) << number;
        EXPECT_EQ(order(a, nan_y), -1) << number;
        HostSurface *b = s.make({{0, 1, number}});
        EXPECT_EQ(order(nan_z, b), 1) << number;
        EXPECT_EQ(order(b, nan_z), -1) << number;
        HostSurface *c = s.make({{0, 1, 0, number, 0}});
        EXPECT_EQ(order(nan_tx, c), 1) << number;
        EXPECT_EQ(order(c, nan_tx), -1) << number;
    }
    EXPECT_EQ(order(nan_y, s.make({{0, nan_value, 0}})), 0);
    EXPECT_EQ(order(nan_tx, s.make({{0, 1, 0, nan_value, 0}})), 0);
}

// Every pair of a mixed set, NaN and infinities included: results are -1, 0
// or 1, swapping the arguments negates them, and the order is transitive, so
// that any sort over such surfaces stays consistent.
TEST(CompareSurfaces, AntisymmetricAndTransitiveOverATableOfSurfaces) {
    Surfaces s;
    // The triangle with default surface floats and the one with explicit zeros are equal in every
    // key, so the checks also meet a 0 between two distinct records.
    std::vector<HostSurface *> all = {
        s.make({}),
        s.make({}, 1, 0, 0),
        s.make({{0, 0, 0}}),
        s.make({{0, nan_value, 0}}),
        s.make({{nan_value, nan_value, nan_value}}),
        s.make({{0, inf_value, 0}}),
        s.make({{0, -inf_value, 0}}),
        s.make({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}),
        s.make({{0, 0, 0}, {1, nan_value, 1}, {2, 2, 2}}),
        s.make({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, nan_value, 0, 0),
        s.make({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 0, 0, 0),
        s.make({{0, 0, 0, nan_value, 0}, {1, 1, 1}, {2, 2, 2}}),
        s.make({{0, 0, 0, 0.5f, 0}, {1, 1, 1}, {2, 2, 2}}),
        s.make({{0, 0, 0, 0.5f, 0, 0, 0, -inf_value}, {1, 1, 1}, {2, 2, 2}}),
        s.make({{2, 2, 2}, {1, 1, 1}, {0, 0, 0}}),
        s.make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
    };
    const size_t count = all.size();
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(order(all[i], all[i]), 0) << i;
        for (size_t j = 0; j < count; ++j) {
            int ij = order(all[i], all[j]);
            EXPECT_TRUE(ij == -1 || ij == 0 || ij == 1) << i << " " << j;
            EXPECT_EQ(ij, -order(all[j], all[i])) << i << " " << j;
            for (size_t k = 0; k < count; ++k) {
                int jk = order(all[j], all[k]);
                int ik = order(all[i], all[k]);
                if (ij <= 0 && jk <= 0) {
                    EXPECT_LE(ik, 0) << i << " " << j << " " << k;
                }
                // Equality has to carry over too. If NaN equalled every number, 1 would equal NaN
                // and NaN would equal 2, yet 1 goes before 2.
                if (ij == 0 && jk == 0) {
                    EXPECT_EQ(ik, 0) << i << " " << j << " " << k;
                }
            }
        }
    }
}

// The host's merge sort with this ordering puts the same surfaces in the same
// order whatever order they start in, NaN coordinates included: that is what
// pairs a destination with a source whose faces are listed differently.
TEST(CompareSurfaces, HostSortAgreesFromEveryStartingOrder) {
    host::reset();
    host::Mesh mesh;
    for (int k = 0; k < 12; ++k)
        mesh.vertices.push_back({static_cast<float>(k % 4), static_cast<float>(k / 4), static_cast<float>(k % 3)});
    mesh.vertices.push_back({NAN, 1.0f, 0.0f});
    mesh.vertices.push_back({0.0f, NAN, 0.0f});
    mesh.vertices.push_back({NAN, NAN, NAN});
    mesh.vertices.push_back({INFINITY, -INFINITY, 0.0f});
    const int vertex_count = static_cast<int>(mesh.vertices.size());
    for (int k = 0; k < 40; ++k) {
        host::Face face;
        // The face's index travels in its flags, so the sorted result can be read back as a list
        // of original indices whatever order the faces were listed in.
        face.flags = static_cast<std::uint16_t>(k);
        // Gives 40 different corner sequences over the 16 vertices, so no two faces tie and just
        // one sorted order is right. Face 1 uses vertices 7, 13, 3. Face 17 also starts at 7 but
        // goes on to 14; vertices 13 and 14 both have a NaN y, so x, 0 against NaN, puts face 1
        // first.
        for (int c = 0; c < 3; ++c)
            face.corners.push_back({(k * 7 + c * 5 + (k % 3) * c) % vertex_count, 0.0f, 0.0f, {}});
        mesh.faces.push_back(face);
    }
    std::vector<std::vector<int>> orders;
    // Variant 0 keeps the faces as built and serves as the reference for the other three.
    for (int variant = 0; variant < 4; ++variant) {
        host::Mesh listed = mesh;
        if (variant == 1)
            std::reverse(listed.faces.begin(), listed.faces.end());
        if (variant == 2)
            std::rotate(listed.faces.begin(), listed.faces.begin() + 13, listed.faces.end());
        if (variant == 3)
            for (size_t k = 0; k + 1 < listed.faces.size(); k += 2)
                std::swap(listed.faces[k], listed.faces[k + 1]);
        HostList *copy = clone_surface_list(ac_object_get_surfacelist(host::add_object(listed)));
        // The head is passed by value and the walk below starts from the same pointer, so this
        // relies on copy still being the first node after the sort.
        list_sort(copy, compare_surfaces);
        std::vector<int> flags;
        for (HostList *node = copy; node; node = node->next) {
            auto *surface = static_cast<HostSurface *>(node->item);
            flags.push_back(surface->flags);
            // Checks neighbours as well, since four runs could agree with each other on an order
            // that is not sorted.
            if (node->next) {
                EXPECT_LE(compare_surfaces(surface, node->next->item), 0);
            }
        }
        // The flags have been copied out as plain ints by now, so the comparison after the loop
        // needs nothing from the released list.
        ac_surfacelist_free(&copy);
        orders.push_back(flags);
    }
    for (size_t variant = 1; variant < orders.size(); ++variant)
        EXPECT_EQ(orders[variant], orders[0]) << "starting order " << variant;
    host::reset();
}

} // namespace
