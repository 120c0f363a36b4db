// The per-object bake: refusals, the failure path of a missing texture, the
// whole event sequence, and a layout carried over into the render target.
#include "correspondence/correspondence.h"
#include "host/host.h"
#include "tests/plugin/layout_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

host::Event message(const char *text) { return {host::EventKind::message, text, 0, 0}; }
// The total comes before the steps done, in the order of the event's fields.
host::Event tick(int total, int done) { return {host::EventKind::progress_tick, "", total, done}; }
host::Event bar(int percent) { return {host::EventKind::progress, "", percent, 0}; }

constexpr int cells = 4;
// Texels per cell side, so the source texture is 4 * 8 = 32 texels wide.
constexpr int block = 8;

// Calls bake_object directly, without the menu action or a file. make_pair builds the two objects,
// bake fills the target and cell_centre reads it back; the target stays valid until the next bake.
class BakeObject : public ::testing::Test {
protected:
    void SetUp() override { host::reset(); }
    void TearDown() override { host::reset(); }

    // Source: the grid in its identity layout, textured with one block per
    // cell. Destination: the same grid moved, in the given layout.
    void make_pair(const layout::Placements &destination_layout, bool mirror = false, bool textured = true) {
        // The meshes are kept as members so that a test can later compare them with what the host
        // holds.
        source_mesh = layout::grid(cells, layout::identity(cells));
        destination_mesh = layout::grid(cells, destination_layout, {5.0f, -2.5f, 3.0f}, mirror);
        source = host::add_object(source_mesh);
        destination = host::add_object(destination_mesh);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        if (textured)
            host::set_object_texture(source, host::add_texture(layout::block_texture(cells, block, 3, [](int i, int j) {
                                         return layout::cell_colour(i, j);
                                     })));
        // Drops the events of the set-up, so the log holds the bake's alone.
        host::clear_events();
    }

    int bake(int bytes_per_pixel, float margin = 2.0f) {
        // The 0xFF fill shows whether a refused or failed bake wrote anything. A depth of 0 or
        // less still gets one byte per pixel, so the buffer is never empty.
        target.assign(static_cast<size_t>(size) * size * (bytes_per_pixel > 0 ? bytes_per_pixel : 1), 0xFF);
        return bake_object(source, destination, target.data(), size, size, bytes_per_pixel, margin, false);
    }

    // The render target's pixel at the centre of layout cell (column, row).
    layout::Colour cell_centre(int column, int row, int bytes_per_pixel = 3) const {
        // With 64 pixels for 4 cells, cell (1, 2) is read at pixel (16 + 8, 32 + 8) = (24, 40),
        // which at 3 bytes starts at byte (40 * 64 + 24) * 3 = 7752.
        const int pixels_per_cell = size / cells;
        const int x = column * pixels_per_cell + pixels_per_cell / 2;
        const int y = row * pixels_per_cell + pixels_per_cell / 2;
        const unsigned char *p = &target[(static_cast<size_t>(y) * size + x) * bytes_per_pixel];
        // Alpha is set to 255 whatever the target holds, so comparisons made through this method
        // cover the three colour bytes only.
        return {p[0], p[1], p[2], 255};
    }

    host::Mesh source_mesh, destination_mesh;
    HostObject *source = nullptr;
    HostObject *destination = nullptr;
    const int size = 64;
    std::vector<unsigned char> target;
};

TEST_F(BakeObject, UnsupportedColourModesAreRefusedBeforeAnythingElse) {
    make_pair(layout::identity(cells));
    // The values lie on both sides of the supported 3 and 4. The log is compared as a whole, so
    // the refusal must come before the geometry message.
    for (int bytes_per_pixel : {1, 2, 5}) {
        host::clear_events();
        EXPECT_EQ(bake(bytes_per_pixel), -1) << bytes_per_pixel;
        const std::vector<host::Event> expected = {message("Color mode not supported.")};
        EXPECT_EQ(host::events(), expected) << bytes_per_pixel;
        EXPECT_EQ(target, std::vector<unsigned char>(target.size(), 0xFF)) << bytes_per_pixel;
        EXPECT_EQ(host::live_plugin_records(), 0u);
    }
}

TEST_F(BakeObject, SourceWithoutTextureStopsAfterReleasingEverything) {
    make_pair(layout::identity(cells), false, false);
    EXPECT_EQ(bake(3), -2);
    std::vector<host::Event> expected = {message("Examining geometry...")};
    // The steps end at 8 of 10, where a complete bake goes on to 10: the texture is looked up only
    // after most of the geometry work, when there are already records to release.
    for (int step = 0; step <= 8; ++step)
        expected.push_back(tick(10, step));
    expected.push_back(message("The object specified does not have a texture applied."));
    EXPECT_EQ(host::events(), expected);
    EXPECT_EQ(host::live_plugin_records(), 0u);
    EXPECT_EQ(target, std::vector<unsigned char>(target.size(), 0xFF));
}

TEST_F(BakeObject, WholeEventSequenceOfASmallBake) {
    make_pair(layout::identity(cells));
    EXPECT_EQ(bake(3, 2.0f), 0);
    std::vector<host::Event> expected = {message("Examining geometry...")};
    for (int step = 0; step <= 10; ++step)
        expected.push_back(tick(10, step));
    expected.push_back(message("Rendering..."));
    // The total is 16, one for each cell of the grid.
    expected.push_back(tick(cells * cells, 0));
    // Each of the two passes fills half of the bar. The product is formed before the division, so
    // done = 3 gives 150 / 16 = 9 in the first pass and 59 in the second; the last cell gives
    // exactly 50 and 100.
    for (int base : {0, 50})
        for (int done = 1; done <= cells * cells; ++done)
            expected.push_back(bar(base + done * 50 / (cells * cells)));
    expected.push_back(bar(0));
    EXPECT_EQ(host::events(), expected);
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(BakeObject, LayoutIsCarriedOverAndObjectsStayUnchanged) {
    struct Case {
        const char *shows;
        layout::Placements placements;
        bool mirror;
    };
    const Case cases[] = {
        {"same layout", layout::identity(cells), false},
        {"mirrored layout", layout::identity(cells), true},
        {"shuffled layout", layout::shuffled(cells), false},
    };
    for (const Case &c : cases) {
        // Drops the objects of the case before; make_pair then adds new ones and overwrites the
        // pointers.
        host::reset();
        make_pair(c.placements, c.mirror);
        // Taken before the first bake and compared after both depths have run, so a change made by
        // either one shows.
        const host::Mesh source_before = host::object_mesh(source);
        const host::Mesh destination_before = host::object_mesh(destination);
        for (int bytes_per_pixel : {3, 4}) {
            ASSERT_EQ(bake(bytes_per_pixel), 0) << c.shows;
            for (int j = 0; j < cells; ++j)
                for (int i = 0; i < cells; ++i) {
                    // Placements are listed row by row: source cell (i, j) has entry j * cells +
                    // i, and the entry says where that cell lies in the destination's layout.
                    const layout::Placement &p = c.placements[j * cells + i];
                    const int column = c.mirror ? cells - 1 - p.column : p.column;
                    EXPECT_EQ(cell_centre(column, p.row, bytes_per_pixel), layout::cell_colour(i, j))
                        << c.shows << ", cell " << i << "," << j << ", " << bytes_per_pixel << " bytes per pixel";
                }
        }
        EXPECT_TRUE(layout::same_mesh(host::object_mesh(source), source_before)) << c.shows;
        EXPECT_TRUE(layout::same_mesh(host::object_mesh(destination), destination_before)) << c.shows;
        // Also makes sure that the host stored the mesh as given, without which the two checks
        // above would prove less.
        EXPECT_TRUE(layout::same_mesh(source_before, source_mesh)) << c.shows;
        EXPECT_EQ(host::live_plugin_records(), 0u) << c.shows;
    }
}

TEST_F(BakeObject, SourceRepeatAndOffsetShiftTheFetchedTexels) {
    make_pair(layout::identity(cells));
    // Offset by one cell in x: destination cell i shows source column i + 1,
    // wrapping at the edge.
    host::set_texture_transform(source, {1.0f, 1.0f, 1.0f / cells, 0.0f});
    // An offset of 0.25 is 8 of the texture's 32 texels, exactly one block, so the cell centres
    // still fetch from the middle of a block.
    ASSERT_EQ(bake(3), 0);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            EXPECT_EQ(cell_centre(i, j), layout::cell_colour((i + 1) % cells, j)) << i << "," << j;
}

// Faces with NaN coordinates in both meshes (never a bounding-box extreme):
// the sorts stay consistent, the bake ends normally, and every well-formed
// cell still pairs with its partner.
TEST_F(BakeObject, NaNCoordinatesDoNotDisturbThePairing) {
    const std::array<float, 3> offset = {5.0f, -2.5f, 3.0f};
    source_mesh = layout::grid(cells, layout::identity(cells));
    destination_mesh = layout::grid(cells, layout::shuffled(cells), offset);
    for (host::Mesh *mesh : {&source_mesh, &destination_mesh}) {
        // The broken vertices move along with their mesh, so their finite coordinates match
        // between source and destination like those of the sound ones.
        const std::array<float, 3> o = mesh == &source_mesh ? std::array<float, 3>{0, 0, 0} : offset;
        // Must be read before the vertices are added, as it is the index of the first new one.
        const int base = static_cast<int>(mesh->vertices.size());
        mesh->vertices.push_back({NAN, 0.5f + o[1], NAN});
        mesh->vertices.push_back({0.25f + o[0], NAN, 0.0f + o[2]});
        mesh->vertices.push_back({NAN, NAN, NAN});
        // Each broken face joins two of the new vertices and one sound vertex: k = 2 uses base +
        // 2, base + 0 and 2.
        for (int k = 0; k < 3; ++k) {
            host::Face broken;
            // Laid out at (0, 0): nowhere near a cell centre.
            broken.corners = {{base + k, 0, 0, {}}, {base + (k + 1) % 3, 0, 0, {}}, {k, 0, 0, {}}};
            // The faces go in at positions 0, 5 and 10, in among the sound ones, so a sort has to
            // compare the two kinds with each other.
            mesh->faces.insert(mesh->faces.begin() + k * 5, broken);
        }
    }
    // The destination lists its faces the other way round, so the two sorts
    // start from different orders and only a consistent ordering pairs them.
    std::reverse(destination_mesh.faces.begin(), destination_mesh.faces.end());
    // The objects are added after the reversal, since the host is handed the finished meshes.
    source = host::add_object(source_mesh);
    destination = host::add_object(destination_mesh);
    host::set_object_texture(source, host::add_texture(layout::block_texture(
                                         cells, block, 3, [](int i, int j) { return layout::cell_colour(i, j); })));
    ASSERT_EQ(bake(3), 0);
    const layout::Placements placements = layout::shuffled(cells);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // Reversing the face list changes no texture coordinate, so each cell is still
            // expected at its place in the shuffled layout.
            const layout::Placement &p = placements[j * cells + i];
            EXPECT_EQ(cell_centre(p.column, p.row), layout::cell_colour(i, j)) << i << "," << j;
        }
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

// Infinities spoil the bounding box and with it the pairing, but nothing
// else: the bake runs to its end and releases everything.
TEST_F(BakeObject, InfiniteCoordinatesStillFinishTheBake) {
    // The pair made here is replaced below by two new objects, which is why the source's texture
    // has to be set once more.
    make_pair(layout::shuffled(cells));
    host::Mesh wild = layout::grid(cells, layout::shuffled(cells));
    wild.vertices[3] = {INFINITY, -INFINITY, NAN};
    wild.vertices[7] = {-INFINITY, INFINITY, INFINITY};
    host::Mesh tame = layout::grid(cells, layout::identity(cells));
    // These values are finite, but their difference of 6e38 exceeds the largest float, about
    // 3.4e38, so an extent computed in float overflows to infinity.
    tame.vertices[5] = {3e38f, -3e38f, 3e38f};
    tame.vertices[6] = {-3e38f, 3e38f, -3e38f};
    source = host::add_object(tame);
    destination = host::add_object(wild);
    host::set_object_texture(source, host::add_texture(layout::block_texture(
                                         cells, block, 3, [](int i, int j) { return layout::cell_colour(i, j); })));
    host::clear_events();
    EXPECT_EQ(bake(3), 0);
    ASSERT_FALSE(host::events().empty());
    // The cleared progress bar is the last event of a complete bake. No pixels are compared,
    // because the pairing is not defined for these meshes.
    EXPECT_EQ(host::events().back(), bar(0));
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

} // namespace
