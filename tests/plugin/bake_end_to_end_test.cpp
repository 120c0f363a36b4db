// Whole bakes through the menu action: the written Targa file's pixels, the
// compositing of several sources, the stop on a missing texture, and the
// messages and progress of a run.
#include "host/host.h"
#include "plugin/entry_points.h"
#include "tests/plugin/layout_meshes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::Event;
using host::EventKind;

const char action[] = "ac3d qvnovelline_bakeselected";

// A Targa file parsed byte by byte: type 2, no id, no colour map, origin
// lower left, so file row 0 is the image's bottom row (texture ty = 0).
struct TargaFile {
    int width = 0, height = 0, bytes_per_pixel = 0;
    std::vector<unsigned char> bgra; // as stored
    // Turns the stored blue, green, red order into red, green, blue, and gives 255 as alpha for
    // 3-byte files. The position is not checked, so callers assert the size first or know it. At
    // 64 pixels wide and 3 bytes, pixel (48, 8) starts at byte (8 * 64 + 48) * 3 = 1680.
    std::array<int, 4> rgba(int x, int y) const {
        const unsigned char *p = &bgra[(static_cast<size_t>(y) * width + x) * bytes_per_pixel];
        return {p[2], p[1], p[0], bytes_per_pixel == 4 ? p[3] : 255};
    }
};

// Uses EXPECT throughout because ASSERT cannot be used in a function that returns a value. A file
// too short for its header therefore needs the explicit return, which leaves all sizes at 0 for
// the caller to notice.
TargaFile read_targa_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TargaFile file;
    EXPECT_GE(bytes.size(), 18u) << path;
    if (bytes.size() < 18)
        return file;
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[17], 0);
    // Sizes are stored low byte first: the bytes 0x40, 0x00 give 64.
    file.width = bytes[12] | bytes[13] << 8;
    file.height = bytes[14] | bytes[15] << 8;
    file.bytes_per_pixel = bytes[16] / 8;
    // An exact match, so trailing data after the pixels would fail as well as missing rows.
    EXPECT_EQ(bytes.size(), 18u + static_cast<size_t>(file.width) * file.height * file.bytes_per_pixel);
    file.bgra.assign(bytes.begin() + 18, bytes.end());
    return file;
}

host::Image solid(int size, int depth, layout::Colour colour) {
    return layout::block_texture(1, size, depth, [&](int, int) { return colour; });
}

// The whole UV square as two triangles over a unit square, diagonal from
// (0, 0) to (1, 1).
host::Mesh square(std::array<float, 3> offset) {
    host::Mesh mesh;
    mesh.vertices = {{offset[0], offset[1], offset[2]},
                     {1 + offset[0], offset[1], offset[2]},
                     {1 + offset[0], 1 + offset[1], offset[2]},
                     {offset[0], 1 + offset[1], offset[2]}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both triangles list corners 0 and 2, the ends of the diagonal. The number v picks the vertex
    // and its texture coordinate alike, so the two tables must keep the same order.
    for (auto corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        host::Face face;
        for (int v : corners)
            face.corners.push_back({v, uv[v][0], uv[v][1], {0, 0, 1}});
        mesh.faces.push_back(face);
    }
    return mesh;
}

// Gives each test a freshly reset host, a registered plug-in and its own temporary folder as the
// dialog's answer. A test adds objects, calls run() with the destination last in the selection,
// then reads the output file and the event log.
class BakeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The single-buffer bake, whatever the environment says.
        unsetenv("OVELLINE_THREADS");
        host::reset();
        AC3DPluginInit();
        // mkdtemp replaces the X's in place, so it needs a writable string, and the folder name
        // can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "ovelline_e2e_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        output = folder / "baked.tga";
        host::set_export_answer(output.string());
    }
    void TearDown() override {
        // Checked before the reset, so that the count is what the bakes themselves left behind.
        EXPECT_EQ(host::live_plugin_records(), 0u);
        host::reset();
        fs::remove_all(folder);
    }

    // The log is cleared after selecting, so events() begins with what the action causes. A failed
    // ASSERT in here leaves this helper only; the calling test goes on.
    void run(const std::vector<HostObject *> &selection) {
        host::select(selection);
        host::clear_events();
        ASSERT_TRUE(host::run_action(action));
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const Event &e : host::events())
            if (e.kind == EventKind::message)
                texts.push_back(e.text);
        return texts;
    }

    fs::path folder;
    fs::path output;
};

constexpr int cells = 4;

TEST_F(BakeEndToEnd, LayoutMirroredOrShuffledGivesTheExpectedPixels) {
    struct Case {
        const char *shows;
        layout::Placements placements;
        bool mirror;
    };
    const Case cases[] = {
        {"mirrored layout", layout::identity(cells), true},
        {"shuffled layout", layout::shuffled(cells), false},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not once per case, so the host is reset here and the plug-in
        // and the dialog's answer are put in place again.
        host::reset();
        AC3DPluginInit();
        host::set_export_answer(output.string());
        HostObject *source = host::add_object(layout::grid(cells, layout::identity(cells)));
        // Only the destination is moved, rearranged or mirrored. The offset makes sure the cells
        // pair up although the two objects do not coincide in space.
        HostObject *destination = host::add_object(layout::grid(cells, c.placements, {-7.5f, 2.25f, 40.0f}, c.mirror));
        host::set_object_texture(source, host::add_texture(layout::block_texture(
                                             cells, 16, 3, [](int i, int j) { return layout::cell_colour(i, j); })));
        // The destination's texture sets the output size: 64 x 64, 3 bytes.
        host::set_object_texture(destination, host::add_texture(solid(64, 3, {0, 0, 0, 255})));
        run({source, destination});

        const TargaFile file = read_targa_bytes(output);
        ASSERT_EQ(file.width, 64) << c.shows;
        ASSERT_EQ(file.height, 64) << c.shows;
        ASSERT_EQ(file.bytes_per_pixel, 3) << c.shows;
        const int pixels_per_cell = 64 / cells;
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const layout::Placement &p = c.placements[j * cells + i];
                // Mirroring reverses the columns: of 4, column 0 lands at 3 and column 1 at 2.
                // Rows keep their place.
                const int column = c.mirror ? cells - 1 - p.column : p.column;
                const layout::Colour expected = layout::cell_colour(i, j);
                // A few pixels well inside the destination cell.
                for (auto [dx, dy] : {std::pair{4, 4}, std::pair{8, 8}, std::pair{12, 6}}) {
                    // A destination cell in column 3, row 1 with the offset (4, 4) is read at
                    // pixel (52, 20). The offsets stay at least 3 pixels away from the edges of
                    // the 16-pixel cell, clear of what the neighbours' margins may cover.
                    const auto got = file.rgba(column * pixels_per_cell + dx, p.row * pixels_per_cell + dy);
                    // The parentheses around the array keep the macro from splitting its arguments
                    // at the commas.
                    EXPECT_EQ(got, (std::array<int, 4>{expected[0], expected[1], expected[2], 255}))
                        << c.shows << ", cell " << i << "," << j;
                }
            }
        // After a successful bake the destination carries a texture loaded from the file just
        // written, in place of the black one set above.
        const int texture = host::object_texture(destination);
        ASSERT_GE(texture, 0);
        EXPECT_EQ(fs::path(host::texture_path(texture)), output) << c.shows;
        EXPECT_EQ(host::live_plugin_records(), 0u) << c.shows;
    }
}

// Blend of one byte by the texel's alpha, as the rasteriser does it.
int blend(int texel, int target, int alpha_byte) {
    // The arithmetic must match the rasteriser's bit for bit, with a float alpha and double
    // products, since the result is cut off and not rounded. Texel 250 over 10 at alpha 128 gives
    // 125.49 + 4.98 = 130.47, so 130; blended a second time over 130 it gives 190.
    const float alpha = alpha_byte * 0.003921569f;
    const float keep = 1.0f - alpha;
    return static_cast<int>(static_cast<double>(texel) * alpha + static_cast<double>(target) * keep);
}

TEST_F(BakeEndToEnd, ThreeSourcesCompositeByAlphaInSelectionOrder) {
    const layout::Colour first = {10, 20, 30, 200}, second = {250, 100, 0, 128}, third = {0, 0, 250, 64};
    std::vector<HostObject *> selection;
    // Each source stands 3 units further along, so the squares share shape and layout but not
    // position, and each is paired with the destination on its own.
    float shift = 0;
    for (const layout::Colour &colour : {first, second, third}) {
        HostObject *source = host::add_object(square({shift, -shift, 0}));
        host::set_object_texture(source, host::add_texture(solid(8, 4, colour)));
        selection.push_back(source);
        shift += 3;
    }
    HostObject *destination = host::add_object(square({100, 100, 100}));
    host::set_object_texture(destination, host::add_texture(solid(64, 3, {0, 0, 0, 255})));
    selection.push_back(destination);
    run(selection);

    // The first source copies (its alpha included); every later one blends,
    // twice: once in the margin pass, once in the exact pass.
    std::array<int, 4> expected = {first[0], first[1], first[2], first[3]};
    // The order matters, as each blend starts from the truncated result of the one before. The
    // inner loop stops at k = 3, so alpha keeps the first source's 200.
    for (const layout::Colour &colour : {second, third})
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < 3; ++k)
                expected[k] = blend(colour[k], expected[k], colour[3]);

    const TargaFile file = read_targa_bytes(output);
    // The destination's own texture has 3 bytes per pixel, so the fourth byte can come only from
    // the source.
    ASSERT_EQ(file.bytes_per_pixel, 4) << "the first source has alpha";
    // Well inside either triangle, away from the diagonal where both
    // triangles' margins overlap.
    EXPECT_EQ(file.rgba(48, 8), expected);
    // Row 0 is the bottom row, so (48, 8) falls in the triangle below the diagonal and (8, 48) in
    // the one above it.
    EXPECT_EQ(file.rgba(8, 48), expected);
    EXPECT_EQ(messages().back(), "Done");
}

TEST_F(BakeEndToEnd, SourceWithoutTextureStopsWithItsMessageAndNoFile) {
    HostObject *textured = host::add_object(square({0, 0, 0}));
    host::set_object_texture(textured, host::add_texture(solid(8, 3, {1, 2, 3, 255})));
    HostObject *bare = host::add_object(square({5, 0, 0}));
    HostObject *destination = host::add_object(square({9, 0, 0}));
    const int old_texture = host::add_texture(solid(16, 3, {9, 9, 9, 255}));
    host::set_object_texture(destination, old_texture);
    // The textured source comes first so that the run has already rendered something when it meets
    // the bare one; the failure must still discard that work.
    run({textured, bare, destination});

    const std::vector<std::string> texts = messages();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "The object specified does not have a texture applied.");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Rendering..."), 1) << "only the first source rendered";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Done"), 0);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(host::object_texture(destination), old_texture);
}

TEST_F(BakeEndToEnd, MessagesAndProgressOfAWholeRunInOrder) {
    HostObject *source = host::add_object(square({0, 0, 0}));
    host::set_object_texture(source, host::add_texture(solid(8, 3, {40, 50, 60, 255})));
    HostObject *destination = host::add_object(square({2, 2, 2}));
    host::set_object_texture(destination, host::add_texture(solid(32, 3, {0, 0, 0, 255})));
    run({source, destination});

    // The list starts with the dialog because run() clears the log just before the action. The
    // whole log is compared, so an extra, missing or reordered event fails the test.
    std::vector<Event> expected = {{EventKind::export_dialog, "Export Baked Texture|Truevision Targa|.tga|All files|*"},
                                   {EventKind::message, "Examining geometry..."}};
    for (int step = 0; step <= 10; ++step)
        expected.push_back({EventKind::progress_tick, "", 10, step});
    expected.push_back({EventKind::message, "Rendering..."});
    expected.push_back({EventKind::progress_tick, "", 2, 0});
    // Two triangles drawn in two passes make four steps: 25 and 50 for the first pass, 75 and 100
    // for the second, then 0 clears the bar.
    for (int percent : {25, 50, 75, 100, 0})
        expected.push_back({EventKind::progress, "", percent});
    expected.push_back({EventKind::message, "Resampling..."});
    // Both ends are included, so 32 rows give 33 ticks.
    for (int row = 0; row <= 32; ++row)
        expected.push_back({EventKind::progress_tick, "", 32, row});
    // Two equal events on purpose: the first ends the reduction, the second begins the finish.
    expected.push_back({EventKind::progress, "", 0});
    expected.push_back({EventKind::progress, "", 0});
    expected.push_back({EventKind::status, ""});
    expected.push_back({EventKind::redraw, ""});
    expected.push_back({EventKind::message, "Done"});
    expected.push_back({EventKind::redraw, ""});
    EXPECT_EQ(host::events(), expected);

    const TargaFile file = read_targa_bytes(output);
    // This pixel lies on the diagonal, which does no harm here: both triangles fetch the same
    // opaque colour.
    EXPECT_EQ(file.rgba(16, 16), (std::array<int, 4>{40, 50, 60, 255}));
}

} // namespace
