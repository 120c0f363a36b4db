// The margin and exact passes over the bake surfaces: drawing order, progress
// and release, observed through the pixels and the host's events.
#include "host/host.h"
#include "raster/raster.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace {

// Runs render_bake_surfaces on small hand-made surface lists and checks its return value, the
// progress events it causes and the pixels it leaves. bake_list builds the list, the fixture's
// render clears the event log and draws from source into target, and progress_events picks out
// what is compared. The list passes to the renderer, which has to release it: the tests never free
// it, and TearDown expects no live records. Tests that loop over cases reset the host before each
// one.
struct Corner {
    float x, y, tx, ty;
};

// Bake surfaces made through the host, in list order (head first).
HostList *bake_list(const std::vector<std::vector<Corner>> &surfaces) {
    HostList *list = nullptr;
    // Each surface is added at the head, so walking backwards restores the given order: for {A,
    // B}, B goes in first and A ends up in front of it.
    for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
        HostSurface *surface = new_surface();
        for (const Corner &c : *it)
            surface_add_vertex(surface, new_vertex_set(c.x, c.y, 0.0f), c.tx, c.ty);
        list = list_add_item_head(&list, surface);
    }
    return list;
}

// Other kinds of host event are dropped, so the comparisons depend only on the messages and
// progress calls and their order.
std::vector<host::Event> progress_events() {
    std::vector<host::Event> result;
    for (const host::Event &e : host::events())
        if (e.kind == host::EventKind::progress || e.kind == host::EventKind::progress_tick ||
            e.kind == host::EventKind::message)
            result.push_back(e);
    return result;
}

host::Event message(const char *text) { return {host::EventKind::message, text, 0, 0}; }
host::Event tick(int total, int done) { return {host::EventKind::progress_tick, "", total, done}; }
host::Event bar(int percent) { return {host::EventKind::progress, "", percent, 0}; }

struct Image {
    int width, height, bpp;
    std::vector<unsigned char> pixels;
    // The view points into pixels and is valid only until that vector is reassigned or resized,
    // which is why render makes a new one per call.
    ImageBuffer buffer() { return {pixels.data(), width, height, bpp}; }
    std::array<int, 3> rgb(int column, int row) const {
        // Reads three bytes without a bounds check, so bpp must be at least 3 and the position
        // inside the image.
        const unsigned char *p = &pixels[(row * width + column) * bpp];
        return {p[0], p[1], p[2]};
    }
};

class RenderPasses : public ::testing::Test {
protected:
    void SetUp() override { host::reset(); }
    void TearDown() override {
        // Counted before the reset, so that it shows what the test itself left behind.
        EXPECT_EQ(host::live_plugin_records(), 0u) << "the bake surface list is released";
        host::reset();
    }

    int render(HostList *list, float margin, bool blend) {
        // The list argument is already built here, so events from making the surfaces are not
        // mixed with those of the drawing.
        host::clear_events();
        ImageBuffer s = source.buffer();
        ImageBuffer t = target.buffer();
        return render_bake_surfaces(list, &s, &t, margin, blend);
    }

    // With a single texel, the triangles' texture coordinates make no difference to the colour.
    Image source{1, 1, 4, {255, 255, 255, 128}};
    Image target{16, 16, 3, std::vector<unsigned char>(16 * 16 * 3, 0)};
};

const std::vector<Corner> small_triangle = {{1, 1, 0, 0}, {3, 1, 0, 0}, {1, 3, 0, 0}};

TEST_F(RenderPasses, ProgressOfThreeSurfacesWithAMargin) {
    EXPECT_EQ(render(bake_list({small_triangle, small_triangle, small_triangle}), 2.0f, false), 0);
    // Two passes over three surfaces make six steps, cut down to whole percents: 1/6 is 16, 4/6 is
    // 66 and 5/6 is 83. The closing 0 clears the bar.
    const std::vector<host::Event> expected = {
        message("Rendering..."), tick(3, 0), bar(16), bar(33), bar(50), bar(66), bar(83), bar(100), bar(0)};
    EXPECT_EQ(progress_events(), expected);
}

TEST_F(RenderPasses, ProgressOfFourSurfacesWithoutAMargin) {
    EXPECT_EQ(render(bake_list({small_triangle, small_triangle, small_triangle, small_triangle}), 0.0f, false), 0);
    // The exact pass fills only the upper half of the bar: 50 + 50 * 1/4 = 62.5 shows as 62, and
    // 50 + 50 * 3/4 = 87.5 as 87.
    const std::vector<host::Event> expected = {
        message("Rendering..."), tick(4, 0), bar(62), bar(75), bar(87), bar(100), bar(0)};
    EXPECT_EQ(progress_events(), expected);
}

// Only a margin strictly greater than 0 adds the margin pass: zero, negative
// and not-a-number margins run the exact pass alone, from 50 to 100.
TEST_F(RenderPasses, OnlyAPositiveMarginAddsTheMarginPass) {
    struct Case {
        const char *shows;
        float margin;
        std::vector<int> bars;
    };
    // With two surfaces the margin pass reports 25 and 50, and the exact pass 75 and 100. A NaN
    // fails the comparison with 0 and so counts as no margin.
    const Case cases[] = {
        {"smallest positive margin", std::numeric_limits<float>::denorm_min(), {25, 50, 75, 100, 0}},
        {"zero", 0.0f, {75, 100, 0}},
        {"negative zero", -0.0f, {75, 100, 0}},
        {"negative", -1.0f, {75, 100, 0}},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), {75, 100, 0}},
    };
    for (const Case &c : cases) {
        host::reset();
        EXPECT_EQ(render(bake_list({small_triangle, small_triangle}), c.margin, false), 0) << c.shows;
        std::vector<host::Event> expected = {message("Rendering..."), tick(2, 0)};
        for (int percent : c.bars)
            expected.push_back(bar(percent));
        EXPECT_EQ(progress_events(), expected) << c.shows;
        EXPECT_EQ(host::live_plugin_records(), 0u) << c.shows;
    }
}

TEST_F(RenderPasses, EmptyListDrawsNothingAndStillEnds) {
    EXPECT_EQ(render(nullptr, 4.0f, true), 0);
    // With a total of 0 there is no step to report, so only the opening events and the closing 0
    // remain.
    const std::vector<host::Event> expected = {message("Rendering..."), tick(0, 0), bar(0)};
    EXPECT_EQ(progress_events(), expected);
    EXPECT_EQ(target.pixels, std::vector<unsigned char>(16 * 16 * 3, 0));
}

TEST_F(RenderPasses, SurfaceWithoutTrianglesStillAdvancesTheBar) {
    // The first surface has no corners but still takes its share of the bar; the second proves
    // that drawing carries on after it.
    EXPECT_EQ(render(bake_list({{}, {{2, 2, 0, 0}, {12, 2, 0, 0}, {2, 12, 0, 0}}}), 0.0f, true), 0);
    const std::vector<host::Event> expected = {message("Rendering..."), tick(2, 0), bar(75), bar(100), bar(0)};
    EXPECT_EQ(progress_events(), expected);
    EXPECT_EQ(target.rgb(4, 4), (std::array<int, 3>{128, 128, 128}));
}

// Alpha 128 of white over black: 128 after one blend, 191 after a second.
TEST_F(RenderPasses, MarginPassThenExactPassBlendEveryTriangleTwice) {
    struct Case {
        const char *shows;
        float margin;
        int inside;      // a pixel well inside the triangle
        int margin_only; // a pixel of the grown triangle's top row only
    };
    const Case cases[] = {
        {"positive margin: two passes", 1.0f, 191, 128},
        {"zero margin: one pass", 0.0f, 128, 0},
    };
    for (const Case &c : cases) {
        host::reset();
        // Blending builds on what is already in the target, so paint from the previous case would
        // change the expected values.
        target.pixels.assign(target.pixels.size(), 0);
        EXPECT_EQ(render(bake_list({{{2, 2, 0.5f, 0.5f}, {12, 2, 0.5f, 0.5f}, {2, 12, 0.5f, 0.5f}}}), c.margin, true),
                  0);
        // The second blend adds 128/255 of the remaining 127 to 128, about 191.7, which is stored
        // as 191.
        EXPECT_EQ(target.rgb(4, 4), (std::array<int, 3>{c.inside, c.inside, c.inside})) << c.shows;
        // Row 1 lies just above the triangle's top edge at y = 2, so only the pass grown by a
        // margin of 1 touches it.
        EXPECT_EQ(target.rgb(5, 1), (std::array<int, 3>{c.margin_only, c.margin_only, c.margin_only})) << c.shows;
        EXPECT_EQ(target.rgb(15, 15), (std::array<int, 3>{0, 0, 0})) << c.shows;
        EXPECT_EQ(host::live_plugin_records(), 0u) << c.shows;
    }
}

// Copying, the later triangle covers the earlier: the overlap shows which
// was drawn last in the exact pass, and a pixel that only the second
// triangle's margin reaches shows that the exact pass came after it.
TEST_F(RenderPasses, SameOrderInBothPassesExactPassLast) {
    source = Image{2, 1, 3, {255, 0, 0, 0, 0, 255}}; // tx 0 red, tx 0.5 blue
    const std::array<int, 3> red = {255, 0, 0}, blue = {0, 0, 255};
    const std::vector<Corner> big_red = {{0, 0, 0, 0}, {20, 0, 0, 0}, {0, 20, 0, 0}};
    // The long side runs along x + y = 14: pixel (9, 3) is inside, while (8, 8) is outside and
    // reached only by the margin. big_red covers both, as its long side is x + y = 20.
    const std::vector<Corner> small_blue = {{8, 2, 0.5f, 0}, {12, 2, 0.5f, 0}, {8, 6, 0.5f, 0}};
    EXPECT_EQ(render(bake_list({big_red, small_blue}), 1.0f, false), 0);
    EXPECT_EQ(target.rgb(9, 3), blue) << "overlap: the second surface is drawn last";
    // Finishing both passes for one surface before starting the next would leave this pixel blue.
    EXPECT_EQ(target.rgb(8, 8), red) << "only the blue margin reaches here; the red exact pass came after";
    EXPECT_EQ(target.rgb(2, 2), red);
}

} // namespace
