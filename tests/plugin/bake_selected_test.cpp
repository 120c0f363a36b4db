// The bake command's frame: selection checks, the dialog, the output and
// render buffer sizes, the allocation fallback, failures and the finish.
#include "bake/bake.h"
#include "correspondence/correspondence.h"
#include "host/allocation_limit.h"
#include "host/host.h"
#include "image/image.h"
#include "plugin/entry_points.h"
#include "plugin/plugin_allocation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using host::Event;
using host::EventKind;

const char action[] = "ac3d qvnovelline_bakeselected";

// Sizes of the large allocations the plug-in asks for while a command runs,
// and which of them to refuse. Filled from inside the allocator, so fixed
// storage only.
struct AllocationLog {
    size_t threshold = 1024; // smaller requests are the host's bookkeeping
    size_t sizes[64];
    int count = 0;
    int grant_first = 1 << 30; // requests above threshold granted before refusing
    size_t refuse_above = ~size_t(0);
};
AllocationLog allocation_log;

bool allocation_filter(size_t size) {
    AllocationLog &log = allocation_log;
    if (size < log.threshold)
        return false;
    int index = log.count;
    if (log.count < 64)
        log.sizes[log.count++] = size;
    return index >= log.grant_first || size > log.refuse_above;
}

std::vector<size_t> large_allocations() {
    return std::vector<size_t>(allocation_log.sizes, allocation_log.sizes + allocation_log.count);
}

// A unit square in the xy plane as two triangles, with the texture layout
// given by the corner coordinates (u, v per vertex), times layout_scale.
host::Mesh square(const std::string &name, float layout_scale = 1.0f) {
    host::Mesh mesh;
    mesh.name = name;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (auto corners : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}}) {
        host::Face face;
        for (int v : corners)
            face.corners.push_back({v, uv[v][0] * layout_scale, uv[v][1] * layout_scale, {0, 0, 1}});
        face.normal = {0, 0, 1};
        mesh.faces.push_back(face);
    }
    return mesh;
}

host::Image image(int width, int height, int depth, unsigned char value = 128) {
    host::Image picture;
    picture.width = width;
    picture.height = height;
    picture.depth = depth;
    picture.pixels.assign(size_t(width) * height * depth, value);
    return picture;
}

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) { return bool(std::ifstream(path)); }

std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const Event &event : host::events())
        if (event.kind == EventKind::message)
            texts.push_back(event.text);
    return texts;
}

bool shown(const std::string &text) {
    std::vector<std::string> texts = messages();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const std::vector<Event> finish = {
    {EventKind::progress, "", 0}, {EventKind::status, ""}, {EventKind::redraw, ""},
    {EventKind::message, "Done"}, {EventKind::redraw, ""},
};

bool ends_with_finish(const std::vector<Event> &events) {
    return events.size() >= finish.size() && std::equal(finish.begin(), finish.end(), events.end() - finish.size());
}

const Event dialog = {EventKind::export_dialog, "Export Baked Texture|Truevision Targa|.tga|All files|*"};

class BakeSelected : public ::testing::Test {
protected:
    void SetUp() override {
        // These cases are the single-buffer bake's (banded_bake_test has the other).
        unsetenv("OVELLINE_THREADS");
        host::reset();
        AC3DPluginInit();
        host::clear_events();
        allocation_log = AllocationLog();
        host::set_allocation_filter(allocation_filter);
        plugin_set_allocator(host::limited_allocate);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = ::testing::TempDir() + "ovelline_bake_" + std::to_string(getpid()) + "_" + info->name() + ".tga";
        std::remove(path.c_str());
        host::set_export_answer(path);
    }
    void TearDown() override {
        plugin_set_allocator(nullptr);
        host::set_allocation_filter(nullptr);
        host::set_allocation_limit(0);
        std::remove(path.c_str());
        host::reset();
    }

    // A textured object (depth 0: none) with the square layout.
    HostObject *object(const std::string &name, int texture_depth, int width = 16, int height = 16) {
        HostObject *made = host::add_object(square(name));
        if (texture_depth > 0)
            host::set_object_texture(made, host::add_texture(image(width, height, texture_depth)));
        return made;
    }

    void run() {
        host::clear_events();
        allocation_log.count = 0;
        ASSERT_TRUE(host::run_action(action));
    }

    std::string path;
};

TEST_F(BakeSelected, TooFewObjectsStopBeforeTheDialog) {
    HostObject *one = object("one", 3);
    for (std::vector<HostObject *> selection : {std::vector<HostObject *>{}, {one}}) {
        SCOPED_TRACE(selection.size());
        host::select(selection);
        run();
        EXPECT_EQ(host::events(), (std::vector<Event>{{EventKind::message, "You must select two objects."}}));
        EXPECT_EQ(large_allocations(), std::vector<size_t>{});
    }
}

TEST_F(BakeSelected, CancelShowsNothingAfterTheDialogAndAllocatesNothing) {
    HostObject *source = object("source", 3);
    HostObject *destination = object("destination", 3);
    int texture = host::object_texture(destination);
    host::select({source, destination});
    host::set_export_answer(std::nullopt);
    run();
    EXPECT_EQ(host::events(), std::vector<Event>{dialog});
    EXPECT_EQ(large_allocations(), std::vector<size_t>{});
    EXPECT_EQ(host::object_texture(destination), texture);
}

// Failures found before any pixel buffer exists: the message after the
// dialog and nothing more.
TEST_F(BakeSelected, DestinationProblemsStopAfterTheDialog) {
    HostObject *source = object("source", 3);
    HostObject *broken = object("broken", 0);
    host::set_object_texture(broken, 12345); // a texture id without an image
    HostObject *empty = object("empty", 0);
    host::set_object_texture(empty, host::add_texture(image(0, 8, 3)));
    struct Case {
        const char *what;
        HostObject *destination;
        const char *message;
    } cases[] = {
        {"no destination object", nullptr, "Could not get destination object."},
        {"texture without image", broken, "Could not access texture data."},
        {"texture of width 0", empty, "Could not access texture data."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::select({source, c.destination});
        run();
        EXPECT_EQ(host::events(), (std::vector<Event>{dialog, {EventKind::message, c.message}}));
        EXPECT_EQ(large_allocations(), std::vector<size_t>{});
        EXPECT_FALSE(file_exists(path));
    }
}

// Output shape from the destination's texture (or 512 x 512) and the first
// source's alpha; the render buffer asked for is N x N times the output.
TEST_F(BakeSelected, OutputSizeDepthAndRenderBuffer) {
    struct Case {
        const char *what;
        std::vector<int> source_depths; // one object per entry, 0 = untextured
        int destination_depth, destination_width, destination_height;
        int width, height, depth, factor;
    } cases[] = {
        {"no destination texture, 3-byte source", {3}, 0, 0, 0, 512, 512, 3, 8},
        {"no destination texture, 4-byte source", {4}, 0, 0, 0, 512, 512, 4, 8},
        {"4-byte destination keeps 4", {3}, 4, 64, 32, 64, 32, 4, 8},
        {"3-byte destination, 4-byte source", {4}, 3, 100, 60, 100, 60, 4, 8},
        {"only the first source's alpha counts", {3, 4}, 3, 32, 32, 32, 32, 3, 8},
        {"a first source with alpha decides", {4, 3}, 3, 32, 32, 32, 32, 4, 8},
        {"width 1025 gives 7", {3}, 3, 1025, 2, 1025, 2, 3, 7},
        {"width 1171 gives 6", {3}, 3, 1171, 1, 1171, 1, 3, 6},
        {"height plays no part", {3}, 3, 16, 2000, 16, 2000, 3, 8},
        {"width 2048 gives 4", {3}, 3, 2048, 1, 2048, 1, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::reset();
        AC3DPluginInit();
        host::set_export_answer(path);
        std::vector<HostObject *> selection;
        for (int depth : c.source_depths)
            selection.push_back(object("source", depth));
        HostObject *destination = object("destination", c.destination_depth, c.destination_width, c.destination_height);
        selection.push_back(destination);
        host::select(selection);
        run();

        size_t output = size_t(c.width) * c.height * c.depth;
        EXPECT_EQ(large_allocations(), (std::vector<size_t>{output, output * c.factor * c.factor}));
        Bytes file = read_file(path);
        ASSERT_EQ(file.size(), 18 + output);
        EXPECT_EQ(file[12] | file[13] << 8, c.width);
        EXPECT_EQ(file[14] | file[15] << 8, c.height);
        EXPECT_EQ(file[16], 8 * c.depth);
        EXPECT_TRUE(shown("Resampling..."));
        EXPECT_TRUE(ends_with_finish(host::events()));

        int texture = host::object_texture(destination);
        EXPECT_EQ(host::texture_path(texture), path);
        const host::Image *loaded = host::texture_image(texture);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->width, c.width);
        EXPECT_EQ(loaded->height, c.height);
        EXPECT_EQ(loaded->depth, c.depth);
    }
}

TEST(SupersampleFactor, EightThousandOneHundredNinetyTwoOverWidthWithinFourToEight) {
    const int table[][2] = {{1, 8},    {512, 8},  {1024, 8}, {1025, 7}, {1170, 7}, {1171, 6}, {1365, 6},
                            {1366, 5}, {1638, 5}, {1639, 4}, {2048, 4}, {4096, 4}, {65535, 4}};
    for (const auto &row : table)
        EXPECT_EQ(supersample_factor(row[0]), row[1]) << "width " << row[0];
}

// A render buffer the heap refuses is asked for again one step smaller,
// down to N = 1; without any the bake draws into the output directly and
// nothing is reduced.
TEST_F(BakeSelected, RenderBufferFallsBackStepByStep) {
    const size_t output = 64 * 64 * 3;
    struct Case {
        const char *what;
        size_t refuse_above;
        int grant_first;
        std::vector<size_t> asked; // in units of the output size
        bool reduced;
    } cases[] = {
        {"8 refused, 7 granted", 63 * output, 1 << 30, {1, 64, 49}, true},
        {"down to 4", 16 * output, 1 << 30, {1, 64, 49, 36, 25, 16}, true},
        {"down to 1", 1 * output, 1 << 30, {1, 64, 49, 36, 25, 16, 9, 4, 1}, true},
        {"none at all", ~size_t(0), 1, {1, 64, 49, 36, 25, 16, 9, 4, 1}, false},
    };
    HostObject *source = object("source", 3);
    HostObject *destination = object("destination", 3, 64, 64);
    host::select({source, destination});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        allocation_log.refuse_above = c.refuse_above;
        allocation_log.grant_first = c.grant_first;
        run();
        std::vector<size_t> expected;
        for (size_t units : c.asked)
            expected.push_back(units * output);
        EXPECT_EQ(large_allocations(), expected);
        EXPECT_EQ(shown("Resampling..."), c.reduced);
        EXPECT_FALSE(shown("Could not allocate image data."));
        EXPECT_EQ(read_file(path).size(), 18 + output);
        EXPECT_TRUE(ends_with_finish(host::events()));
    }
}

// Pixels outside the destination's layout keep the fill: opaque white in
// every byte, whether the bake went through a render buffer or straight into
// the output image.
TEST_F(BakeSelected, PixelsOutsideTheLayoutStayOpaqueWhite) {
    struct Case {
        const char *what;
        int source_depth;
        int grant_first;
    } cases[] = {
        {"render buffer, 3 bytes", 3, 1 << 30},
        {"render buffer, 4 bytes", 4, 1 << 30},
        {"no render buffer, 3 bytes", 3, 1},
        {"no render buffer, 4 bytes", 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::reset();
        AC3DPluginInit();
        host::set_export_answer(path);
        HostObject *source = object("source", c.source_depth);
        // The layout fills only the lower left quarter of a 32 x 32 texture.
        HostObject *destination = host::add_object(square("destination", 0.5f));
        host::set_object_texture(destination, host::add_texture(image(32, 32, 3, 0)));
        host::select({source, destination});
        allocation_log.grant_first = c.grant_first;
        run();
        EXPECT_EQ(shown("Resampling..."), c.grant_first != 1);

        Bytes file = read_file(path);
        const int depth = c.source_depth;
        ASSERT_EQ(file.size(), 18u + 32u * 32u * depth);
        for (int row = 0; row < 32; ++row)
            for (int column = 0; column < 32; ++column) {
                const unsigned char *pixel = &file[18 + (row * 32 + column) * depth];
                Bytes got(pixel, pixel + depth);
                if (row >= 18 || column >= 18) {
                    EXPECT_EQ(got, Bytes(depth, 0xFF)) << "row " << row << " column " << column;
                } else if (row < 14 && column < 14) {
                    EXPECT_EQ(got, Bytes(depth, 128)) << "row " << row << " column " << column;
                }
            }
    }
}

// A render buffer of scale 1 is drawn with the same half-pixel margin as the
// output image itself and is copied unchanged by the reduction, so both
// give the same file.
TEST_F(BakeSelected, ScaleOneRenderBufferGivesTheSameFileAsNone) {
    HostObject *source = object("source", 4);
    HostObject *destination = host::add_object(square("destination", 0.4f));
    host::set_object_texture(destination, host::add_texture(image(32, 32, 3, 0)));
    host::select({source, destination});
    const size_t output = 32 * 32 * 4;

    allocation_log.refuse_above = output; // only N = 1 fits
    run();
    EXPECT_EQ(large_allocations(), (std::vector<size_t>{output, 64 * output, 49 * output, 36 * output, 25 * output,
                                                        16 * output, 9 * output, 4 * output, output}));
    ASSERT_TRUE(shown("Resampling..."));
    const Bytes scale_one = read_file(path);

    std::remove(path.c_str());
    allocation_log.grant_first = 1; // no render buffer at all
    run();
    ASSERT_FALSE(shown("Resampling..."));
    const Bytes direct = read_file(path);

    ASSERT_EQ(direct.size(), 18 + output);
    EXPECT_TRUE(direct == scale_one);
    EXPECT_EQ(Bytes(direct.begin() + 18, direct.begin() + 22), Bytes(4, 128)); // baked
}

// After a fallback the bake draws at the scale it got, with that scale's
// margin: the file equals a bake at 7 x 7 with margin 3.5 reduced by hand,
// and differs from one drawn with the first choice's margin of 4.
TEST_F(BakeSelected, FallbackScaleBakesWithItsOwnMargin) {
    HostObject *source = object("source", 3);
    HostObject *destination = host::add_object(square("destination", 0.4f));
    host::set_object_texture(destination, host::add_texture(image(32, 32, 3, 0)));
    host::select({source, destination});
    const size_t output = 32 * 32 * 3;
    allocation_log.refuse_above = 49 * output; // 8 x 8 refused, 7 x 7 granted
    run();
    ASSERT_EQ(large_allocations(), (std::vector<size_t>{output, 64 * output, 49 * output}));
    const Bytes file = read_file(path);
    ASSERT_EQ(file.size(), 18 + output);
    host::set_allocation_filter(nullptr);

    auto bake_by_hand = [&](float margin) {
        std::vector<unsigned char> render(49 * output, 0xFF), reduced(output, 0xFF);
        EXPECT_EQ(bake_object(source, destination, render.data(), 224, 224, 3, margin, false), 0);
        downsample_image(render.data(), reduced.data(), 224, 224, 3, 32, 32, 3);
        Bytes written(18, 0);
        for (size_t i = 0; i < output; i += 3)
            written.insert(written.end(), {reduced[i + 2], reduced[i + 1], reduced[i]});
        return Bytes(written.begin() + 18, written.end());
    };
    const Bytes pixels(file.begin() + 18, file.end());
    EXPECT_TRUE(pixels == bake_by_hand(3.5f));
    EXPECT_FALSE(pixels == bake_by_hand(4.0f));
}

TEST_F(BakeSelected, OutputImageRefusedStopsWithItsMessage) {
    HostObject *source = object("source", 3);
    HostObject *destination = object("destination", 0);
    host::select({source, destination});
    allocation_log.grant_first = 0;
    run();
    EXPECT_EQ(host::events(), (std::vector<Event>{dialog, {EventKind::message, "Could not allocate image data."}}));
    EXPECT_FALSE(file_exists(path));
}

// A source that cannot be baked ends the run at once: its message, then
// nothing of the finish, no file, the destination untouched. Both buffers
// are freed (the sanitizer build's leak check watches).
TEST_F(BakeSelected, FailingSourceStopsTheRun) {
    HostObject *textured = object("textured", 3);
    HostObject *bare = object("bare", 0);
    HostObject *destination = object("destination", 3, 32, 32);
    int texture = host::object_texture(destination);
    struct Case {
        const char *what;
        std::vector<HostObject *> selection;
    } cases[] = {
        {"the only source has no texture", {bare, destination}},
        {"the second source has no texture", {textured, bare, destination}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::select(c.selection);
        run();
        const std::vector<Event> &events = host::events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (Event{EventKind::message, "The object specified does not have a texture applied."}));
        EXPECT_FALSE(shown("Done"));
        EXPECT_FALSE(shown("Resampling..."));
        for (const Event &event : events) {
            EXPECT_NE(event.kind, EventKind::status);
            EXPECT_NE(event.kind, EventKind::redraw);
        }
        EXPECT_FALSE(file_exists(path));
        EXPECT_EQ(host::object_texture(destination), texture);
        EXPECT_EQ(host::live_plugin_records(), 0u);
    }
}

TEST_F(BakeSelected, DestinationWithAnUnusableDepthIsRefusedByTheBake) {
    HostObject *source = object("source", 4);
    HostObject *destination = object("destination", 1, 32, 32);
    host::select({source, destination});
    run();
    EXPECT_EQ(messages().back(), "Color mode not supported.");
    EXPECT_FALSE(shown("Done"));
    EXPECT_FALSE(file_exists(path));
    // The depth of 1 is not raised to 4 by the source's alpha.
    EXPECT_EQ(large_allocations(), (std::vector<size_t>{32 * 32, 32 * 32 * 64}));
}

// The finish is the same whether or not the file was written; only a
// written file becomes the destination's texture.
TEST_F(BakeSelected, FinishRunsAfterWriteSuccessOrFailure) {
    HostObject *source = object("source", 3);
    HostObject *destination = object("destination", 3, 16, 16);
    int old_texture = host::object_texture(destination);
    host::select({source, destination});
    struct Case {
        const char *what;
        std::string file;
        bool written;
    } cases[] = {
        {"full device", "/dev/full", false},
        {"missing folder", ::testing::TempDir() + "no_such_folder_ovelline/out.tga", false},
        {"written", path, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::set_export_answer(c.file);
        run();
        std::vector<Event> events = host::events();
        ASSERT_GE(events.size(), finish.size() + 1);
        std::vector<Event> tail(events.end() - finish.size() - 1, events.end());
        std::vector<Event> expected;
        if (c.written)
            expected.push_back({EventKind::progress, "", 0}); // the reduction's last step
        else
            expected.push_back({EventKind::message, "Could not write to file " + c.file + "."});
        expected.insert(expected.end(), finish.begin(), finish.end());
        EXPECT_EQ(tail, expected);
        if (c.written) {
            EXPECT_NE(host::object_texture(destination), old_texture);
            EXPECT_EQ(host::texture_path(host::object_texture(destination)), path);
        } else {
            EXPECT_EQ(host::object_texture(destination), old_texture);
        }
        EXPECT_EQ(host::live_plugin_records(), 0u);
    }
}

} // namespace
