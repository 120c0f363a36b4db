// The banded bake against the single-buffer bake: the same bytes for random
// layouts, band heights and thread counts; the same messages; a failing
// source stopping the run before any band is drawn; the band buffers'
// fallback when the heap refuses them.
#include "bake/banded_bake.h"
#include "host/allocation_limit.h"
#include "host/host.h"
#include "image/image.h"
#include "plugin/entry_points.h"
#include "plugin/plugin_allocation.h"
#include "raster/raster.h"
#include "tests/plugin/layout_meshes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using host::Event;
using host::EventKind;

// ---------------------------------------------------------------------------
// The drawing alone: prepared sources drawn by the bands, and by the
// single-buffer passes followed by the reduction.

struct RandomSource {
    std::vector<BandTriangle> triangles;
    Bytes texels;
    ImageBuffer texture{};
};

// Triangles of every kind a band meets: small ones near band edges (their
// margins cross them), ones taller than the whole target, ones off it on
// any side, and source coordinates that wrap.
RandomSource random_source(std::mt19937 &random, int render_width, int render_height, int depth) {
    RandomSource source;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int texture_side = 5 + static_cast<int>(random() % 12);
    source.texels.resize(static_cast<size_t>(texture_side) * texture_side * depth);
    for (size_t i = 0; i < source.texels.size(); ++i) {
        const unsigned value = random() % 256;
        // Alpha bytes are often fully opaque or clear, as in painted textures.
        const bool alpha = depth == 4 && i % 4 == 3;
        source.texels[i] = static_cast<unsigned char>(alpha && value < 64 ? 0 : alpha && value < 128 ? 255 : value);
    }
    source.texture = ImageBuffer{source.texels.data(), texture_side, texture_side, depth};
    const float w = static_cast<float>(render_width), h = static_cast<float>(render_height);
    for (int t = 0; t < 40; ++t) {
        BandTriangle triangle;
        const int kind = t % 4;
        const float cx = (unit(random) * 1.4f - 0.2f) * w;
        const float cy = kind == 3 ? (unit(random) < 0.5f ? -0.4f * h : 1.4f * h) : (unit(random) * 1.4f - 0.2f) * h;
        const float reach = kind == 1 ? 1.5f * h : kind == 2 ? 0.05f * h + 2.0f : 0.25f * h;
        for (int c = 0; c < 3; ++c) {
            triangle.x[c] = cx + (unit(random) * 2.0f - 1.0f) * reach;
            triangle.y[c] = cy + (unit(random) * 2.0f - 1.0f) * reach;
            triangle.tx[c] = unit(random) * 2.0f - 0.5f;
            triangle.ty[c] = unit(random) * 2.0f - 0.5f;
        }
        if (t % 5 == 0) // a flat edge: one half only
            triangle.y[1] = triangle.y[0];
        source.triangles.push_back(triangle);
    }
    return source;
}

void corners_of(const BandTriangle &triangle, HostVertex *vertices, SurfaceVertex *corners) {
    for (int c = 0; c < 3; ++c) {
        vertices[c] = HostVertex{triangle.x[c], triangle.y[c], 0.0f};
        corners[c] = SurfaceVertex{&vertices[c], triangle.tx[c], triangle.ty[c], {0, 0, 0}};
    }
}

// The single-buffer bake's drawing: a white render buffer (or the output
// itself at factor 0), source after source, margin pass then exact pass,
// then the reduction.
Bytes whole_buffer_bake(const std::vector<RandomSource> &sources, int width, int height, int depth, int factor) {
    const int scale = factor > 0 ? factor : 1;
    const float margin = 0.5f * static_cast<float>(scale);
    Bytes render(static_cast<size_t>(width) * scale * height * scale * depth, 0xFF);
    ImageBuffer target{render.data(), width * scale, height * scale, depth};
    for (size_t s = 0; s < sources.size(); ++s)
        for (float pass_margin : {margin, 0.0f})
            for (const BandTriangle &triangle : sources[s].triangles) {
                HostVertex vertices[3];
                SurfaceVertex corners[3];
                corners_of(triangle, vertices, corners);
                draw_triangle(corners, &sources[s].texture, &target, pass_margin, s > 0);
            }
    if (factor == 0)
        return render;
    Bytes output(static_cast<size_t>(width) * height * depth, 0xFF);
    downsample_image(render.data(), output.data(), width * scale, height * scale, depth, width, height, depth);
    return output;
}

// With coverage, the bands' coverage pass too, from each source's black
// texture, into *coverage.
Bytes banded_bake(const std::vector<RandomSource> &sources, int width, int height, int depth, int factor, int band_rows,
                  int threads, Bytes *coverage = nullptr) {
    // Reduced bands must write every output byte, so the output starts out
    // with other bytes than white; drawn straight into, it starts white.
    Bytes output(static_cast<size_t>(width) * height * depth, factor > 0 ? 0x5A : 0xFF);
    const int scale = factor > 0 ? factor : 1;
    std::vector<BandSource> bands(sources.size());
    std::vector<Bytes> buffers(factor > 0 ? threads : 0,
                               Bytes(static_cast<size_t>(width) * scale * band_rows * scale * depth));
    std::vector<unsigned char *> buffer_pointers;
    for (Bytes &buffer : buffers)
        buffer_pointers.push_back(buffer.data());
    BandPlan plan;
    plan.output = ImageBuffer{output.data(), width, height, depth};
    plan.factor = factor;
    plan.band_rows = band_rows;
    plan.edge_margin = 0.5f * static_cast<float>(scale);
    plan.sources = bands.data();
    plan.source_count = static_cast<int>(bands.size());
    plan.band_buffers = buffer_pointers.data();
    plan.buffer_count = static_cast<int>(buffer_pointers.size());
    plan.coverage = ImageBuffer{};
    if (coverage) {
        coverage->assign(output.size(), factor > 0 ? 0x5A : 0xFF);
        plan.coverage = ImageBuffer{coverage->data(), width, height, depth};
    }
    // Copies of the triangles that free_band_source may release.
    for (size_t s = 0; s < sources.size(); ++s) {
        bands[s] = BandSource{sources[s].texture, {}, nullptr, 0, nullptr, nullptr};
        bands[s].triangle_count = static_cast<int>(sources[s].triangles.size());
        bands[s].triangles = static_cast<BandTriangle *>(malloc(sources[s].triangles.size() * sizeof(BandTriangle)));
        std::copy(sources[s].triangles.begin(), sources[s].triangles.end(), bands[s].triangles);
        EXPECT_EQ(bin_band_triangles(&bands[s], &plan), 0);
        if (coverage) {
            EXPECT_EQ(make_black_texture(&bands[s].texture, &bands[s].black), 0);
        }
    }
    draw_bands(&plan, threads, nullptr, nullptr);
    for (BandSource &band : bands)
        free_band_source(&band);
    return output;
}

TEST(BandedDrawing, MatchesTheWholeBufferByteForByte) {
    host::reset();
    struct Case {
        const char *shows;
        int width, height, depth, factor, band_rows;
        std::vector<int> source_depths;
    };
    const Case cases[] = {
        {"3-byte output, bands of one row", 19, 13, 3, 4, 1, {3}},
        {"4-byte output, three blending sources, bands of 3", 23, 17, 4, 5, 3, {4, 4, 3}},
        {"3-byte output from alpha sources, bands of 5", 16, 21, 3, 8, 5, {4, 3}},
        {"4-byte output from a 3-byte source, bands of 7", 13, 22, 4, 3, 7, {3, 4}},
        {"a band taller than the output", 12, 7, 4, 3, 9, {4}},
        {"scale 1 keeps the half-pixel margin", 20, 20, 4, 1, 7, {4, 4}},
        {"straight into the output", 31, 19, 3, 0, 3, {3, 4}},
    };
    for (const Case &c : cases)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 random(seed);
            const int scale = c.factor > 0 ? c.factor : 1;
            std::vector<RandomSource> sources;
            for (int depth : c.source_depths)
                sources.push_back(random_source(random, c.width * scale, c.height * scale, depth));
            const Bytes expected = whole_buffer_bake(sources, c.width, c.height, c.depth, c.factor);
            ASSERT_NE(expected, Bytes(expected.size(), 0xFF)) << c.shows << ": the layout draws something";
            // The coverage pass gives what the sources give with every
            // colour byte 0 and their alpha kept.
            std::vector<RandomSource> black = sources;
            for (RandomSource &source : black) {
                const int bytes = source.texture.bytes_per_pixel;
                for (size_t i = 0; i < source.texels.size(); ++i)
                    if (bytes < 4 || i % 4 != 3)
                        source.texels[i] = 0;
                source.texture.pixels = source.texels.data();
            }
            const Bytes expected_coverage = whole_buffer_bake(black, c.width, c.height, c.depth, c.factor);
            for (int threads : {1, 2, 3, 7}) {
                SCOPED_TRACE(std::string(c.shows) + ", seed " + std::to_string(seed) + ", " + std::to_string(threads) +
                             " threads");
                EXPECT_TRUE(banded_bake(sources, c.width, c.height, c.depth, c.factor, c.band_rows, threads) ==
                            expected);
                Bytes coverage;
                EXPECT_TRUE(banded_bake(sources, c.width, c.height, c.depth, c.factor, c.band_rows, threads,
                                        &coverage) == expected);
                EXPECT_TRUE(coverage == expected_coverage);
            }
        }
    host::reset();
}

// A triangle's row range holds every row it writes: drawn into a cleared
// target, no written byte lies outside the range.
TEST(BandedDrawing, TriangleRowRangeHoldsEveryDrawnRow) {
    std::mt19937 random(11);
    const int width = 40, height = 60;
    Bytes texels(4 * 4 * 3, 9);
    const ImageBuffer texture{texels.data(), 4, 4, 3};
    for (int t = 0; t < 500; ++t) {
        RandomSource source = random_source(random, width, height, 3);
        const float margin = static_cast<float>(random() % 9) * 0.5f;
        for (const BandTriangle &triangle : source.triangles) {
            HostVertex vertices[3];
            SurfaceVertex corners[3];
            corners_of(triangle, vertices, corners);
            Bytes pixels(static_cast<size_t>(width) * height * 3, 0);
            ImageBuffer target{pixels.data(), width, height, 3};
            draw_triangle(corners, &texture, &target, margin, false);
            int first = 0, end = 0;
            const bool any = triangle_row_range(corners, margin, height, &first, &end);
            for (int row = 0; row < height; ++row) {
                const bool written =
                    std::any_of(pixels.begin() + row * width * 3, pixels.begin() + (row + 1) * width * 3,
                                [](unsigned char b) { return b != 0; });
                if (written) {
                    ASSERT_TRUE(any && row >= first && row < end) << "row " << row << ", margin " << margin;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Whole bakes through the menu action, with OVELLINE_THREADS set and unset.

const char action[] = "ac3d qvnovelline_bakeselected";

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Large allocations the plug-in asks for while a command runs, and which to
// refuse. Filled from inside the allocator, so fixed storage only.
struct AllocationLog {
    size_t sizes[256];
    int count = 0;
    size_t refuse_above = ~size_t(0);
    int grant_first = 1 << 30;
};
AllocationLog allocation_log;

bool allocation_filter(size_t size) {
    if (size < 4096)
        return false;
    const int index = allocation_log.count;
    if (allocation_log.count < 256)
        allocation_log.sizes[allocation_log.count++] = size;
    // The first is the output image, which the cases never refuse.
    return index > 0 && (index >= allocation_log.grant_first || size > allocation_log.refuse_above);
}

class BandedBake : public ::testing::Test {
protected:
    void SetUp() override {
        path = ::testing::TempDir() + "ovelline_banded_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tga";
        plugin_set_allocator(host::limited_allocate);
        reset_scene();
    }
    void TearDown() override {
        plugin_set_allocator(nullptr);
        host::set_allocation_filter(nullptr);
        unsetenv("OVELLINE_THREADS");
        unsetenv("OVELLINE_COVERAGE");
        std::remove(path.c_str());
        host::reset();
    }
    void reset_scene() {
        host::reset();
        AC3DPluginInit();
        host::set_export_answer(path);
    }

    // Runs the command with OVELLINE_THREADS as given (null: unset); returns
    // the file written (empty when none) and keeps the events.
    Bytes bake(const std::vector<HostObject *> &selection, const char *threads) {
        if (threads)
            setenv("OVELLINE_THREADS", threads, 1);
        else
            unsetenv("OVELLINE_THREADS");
        std::remove(path.c_str());
        host::select(selection);
        host::clear_events();
        allocation_log.count = 0;
        EXPECT_TRUE(host::run_action(action));
        return read_file(path);
    }

    std::string path;
};

std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const Event &event : host::events())
        if (event.kind == EventKind::message)
            texts.push_back(event.text);
    return texts;
}

host::Image solid(int size, int depth, layout::Colour colour) {
    return layout::block_texture(1, size, depth, [&](int, int) { return colour; });
}

host::Image blank(int width, int height) {
    host::Image image;
    image.width = width;
    image.height = height;
    image.depth = 3;
    image.pixels.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

// The scenes of the end-to-end tests, at sizes whose render buffer is cut
// into several bands: a shuffled and a mirrored layout, and three alpha
// sources laid over one another.
struct Scene {
    const char *shows;
    std::vector<HostObject *> (*make)();
};

std::vector<HostObject *> shuffled_grid() {
    HostObject *source = host::add_object(layout::grid(4, layout::identity(4)));
    HostObject *destination = host::add_object(layout::grid(4, layout::shuffled(4), {-7.5f, 2.25f, 40.0f}));
    host::set_object_texture(source, host::add_texture(layout::block_texture(
                                         4, 16, 3, [](int i, int j) { return layout::cell_colour(i, j); })));
    host::set_object_texture(destination, host::add_texture(solid(200, 3, {0, 0, 0, 255})));
    return {source, destination};
}

std::vector<HostObject *> mirrored_grid_with_alpha() {
    HostObject *source = host::add_object(layout::grid(4, layout::identity(4)));
    HostObject *destination = host::add_object(layout::grid(4, layout::identity(4), {1, 2, 3}, true));
    host::set_object_texture(source, host::add_texture(layout::block_texture(4, 8, 4, [](int i, int j) {
                                 return layout::cell_colour(i, j, static_cast<unsigned char>(60 * i));
                             })));
    host::set_object_texture(destination, host::add_texture(blank(1030, 24)));
    return {source, destination};
}

std::vector<HostObject *> three_blending_sources() {
    std::vector<HostObject *> selection;
    const layout::Colour colours[] = {{10, 20, 30, 200}, {250, 100, 0, 128}, {0, 0, 250, 64}};
    for (int s = 0; s < 3; ++s) {
        HostObject *source = host::add_object(layout::grid(4, layout::shuffled(4), {3.0f * s, 0, 0}));
        host::set_object_texture(source, host::add_texture(layout::block_texture(4, 4, 4, [&](int i, int j) {
                                     layout::Colour c = colours[s];
                                     c[3] = static_cast<unsigned char>(c[3] - 10 * (i + j));
                                     return c;
                                 })));
        selection.push_back(source);
    }
    HostObject *destination = host::add_object(layout::grid(4, layout::mirrored(4), {50, 50, 50}));
    host::set_object_texture(destination, host::add_texture(solid(96, 3, {0, 0, 0, 255})));
    selection.push_back(destination);
    return selection;
}

// A wide output: at scale 4, bands of a few output rows each.
std::vector<HostObject *> wide_shuffled_grid() {
    std::vector<HostObject *> selection = shuffled_grid();
    host::set_object_texture(selection.back(), host::add_texture(blank(2048, 180)));
    return selection;
}

const Scene scenes[] = {
    {"shuffled layout, 200 x 200", shuffled_grid},
    {"shuffled layout, 2048 x 180 at scale 4", wide_shuffled_grid},
    {"mirrored layout with alpha, 1030 x 24 at scale 7", mirrored_grid_with_alpha},
    {"three blending sources, 96 x 96", three_blending_sources},
};

// The same file and the same messages in the same order; the progress stays
// within 0 .. 100 and ends at 0 before the finish.
TEST_F(BandedBake, GivesTheWholeBufferFileAndMessages) {
    for (const Scene &scene : scenes) {
        SCOPED_TRACE(scene.shows);
        reset_scene();
        const std::vector<HostObject *> selection = scene.make();
        const Bytes expected = bake(selection, nullptr);
        const std::vector<std::string> expected_messages = messages();
        ASSERT_GT(expected.size(), 18u);
        for (const char *threads : {"1", "3", "all"}) {
            SCOPED_TRACE(threads);
            const Bytes file = bake(selection, threads);
            EXPECT_TRUE(file == expected);
            EXPECT_EQ(messages(), expected_messages);
            int last = -1;
            for (const Event &event : host::events())
                if (event.kind == EventKind::progress) {
                    EXPECT_GE(event.a, 0);
                    EXPECT_LE(event.a, 100);
                    last = event.a;
                }
            EXPECT_EQ(last, 0);
            EXPECT_EQ(host::live_plugin_records(), 0u);
        }
    }
}

// A second source without a texture stops the banded run with the message
// and the events up to it that the single-buffer bake shows: the first
// source is prepared and gathered, nothing is drawn, no file is written, and
// the first source's records and arrays are freed (the sanitizer build's
// leak check watches the arrays).
TEST_F(BandedBake, FailingSecondSourceStopsBeforeAnyBandIsDrawn) {
    const std::vector<HostObject *> scene = shuffled_grid();
    HostObject *bare = host::add_object(layout::grid(4, layout::identity(4), {9, 9, 9}));
    const std::vector<HostObject *> selection = {scene[0], bare, scene[1]};
    const int texture = host::object_texture(scene[1]);

    bake(selection, nullptr);
    const std::vector<Event> whole_buffer_events = host::events();
    for (const char *threads : {"1", "7"}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(bake(selection, threads).empty());
        const std::vector<std::string> texts = messages();
        EXPECT_EQ(texts, (std::vector<std::string>{"Examining geometry...", "Rendering...", "Examining geometry...",
                                                   "The object specified does not have a texture applied."}));
        // Up to the first source's drawing, the events are the same; after
        // it, the single-buffer bake reports the drawing's progress and the
        // banded bake only resets the bar before the next source.
        const std::vector<Event> &events = host::events();
        EXPECT_EQ(events.back(), whole_buffer_events.back());
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event &e) { return e.kind == EventKind::progress && e.a > 0; }),
                  0)
            << "no band drawn";
        EXPECT_EQ(host::object_texture(scene[1]), texture);
        EXPECT_EQ(host::live_plugin_records(), 0u);
    }
}

// A band buffer the heap refuses is asked for again one scale smaller, down
// to 1, and then the bands are drawn straight into the output: each file is
// the one the single-buffer bake writes at the same fallback.
TEST_F(BandedBake, BandBuffersFallBackStepByStepAsTheRenderBufferDoes) {
    const std::vector<HostObject *> selection = shuffled_grid(); // 200 x 200 x 3, scale 8
    const size_t output = 200 * 200 * 3;
    // Bands of about 1 MB at the first scale: 2^20 / (64 * 200 * 3) = 27
    // output rows, so a band at scale n is n^2 * 27 rows of the output's width.
    const size_t band = 200 * 3 * 27;
    struct Case {
        const char *shows;
        size_t whole_refuse_above, band_refuse_above;
        int grant_first; // the output alone: no buffer at all
        std::vector<size_t> band_sizes_asked;
        bool reduced;
    } cases[] = {
        {"8 refused, 7 granted", 63 * output, 63 * band, 1 << 30, {64 * band, 49 * band}, true},
        {"down to 2",
         4 * output,
         4 * band,
         1 << 30,
         {64 * band, 49 * band, 36 * band, 25 * band, 16 * band, 9 * band, 4 * band},
         true},
        {"none at all",
         0,
         0,
         1,
         {64 * band, 49 * band, 36 * band, 25 * band, 16 * band, 9 * band, 4 * band, band},
         false},
    };
    host::set_allocation_filter(allocation_filter);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        allocation_log = AllocationLog();
        allocation_log.refuse_above = c.grant_first == 1 ? ~size_t(0) : c.whole_refuse_above;
        allocation_log.grant_first = c.grant_first;
        const Bytes expected = bake(selection, nullptr);
        ASSERT_EQ(expected.size(), 18 + output);

        allocation_log.refuse_above = c.grant_first == 1 ? ~size_t(0) : c.band_refuse_above;
        const Bytes file = bake(selection, "1");
        std::vector<size_t> asked(allocation_log.sizes, allocation_log.sizes + allocation_log.count);
        ASSERT_GE(asked.size(), 1 + c.band_sizes_asked.size());
        EXPECT_EQ(asked[0], output);
        EXPECT_EQ(std::vector<size_t>(asked.begin() + 1, asked.begin() + 1 + c.band_sizes_asked.size()),
                  c.band_sizes_asked);
        const std::vector<std::string> texts = messages();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Resampling..."), c.reduced ? 1 : 0);
        EXPECT_TRUE(file == expected);
    }
}

// A file that cannot be written, from either bake: the message, the finish,
// and the destination's texture left as it was.
TEST_F(BandedBake, FailedWriteShowsItsMessageAndKeepsTheTexture) {
    for (auto make : {shuffled_grid, wide_shuffled_grid}) {
        reset_scene();
        const std::vector<HostObject *> selection = make();
        const int texture = host::object_texture(selection.back());
        host::set_export_answer("/dev/full");
        for (const char *threads : {static_cast<const char *>(nullptr), "4"}) {
            SCOPED_TRACE(threads ? threads : "single buffer");
            bake(selection, threads);
            const std::vector<std::string> texts = messages();
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts[texts.size() - 2], "Could not write to file /dev/full.");
            EXPECT_EQ(texts.back(), "Done");
            EXPECT_EQ(host::object_texture(selection.back()), texture);
        }
    }
}

// OVELLINE_COVERAGE names a second file the banded bake writes: what the
// selection gives with every source's colours set to 0 (alpha kept), byte for
// byte the file of that bake on its own, while the output and the messages
// stay the bake's own. Without room for a black texture the bake goes on alone and leaves the file
// as it was; the single-buffer bake never writes it.
TEST_F(BandedBake, CoverageFileIsTheBakeOfBlackSources) {
    const std::string coverage_path = path + ".coverage.tga";
    const Bytes untouched = {'o', 'l', 'd'};
    struct Way {
        const char *shows;
        bool (*filter)(size_t);
        bool written;
    } ways[] = {
        {"in band buffers", nullptr, true},
        // The alpha source's black copy (the other sources' are smaller).
        {"no room for a black texture", [](size_t size) { return size == 32 * 32 * 4; }, false},
    };
    for (const Scene &scene : scenes)
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(scene.shows) + ", " + way.shows);
            reset_scene();
            const std::vector<HostObject *> selection = scene.make();
            const int destination_texture = host::object_texture(selection.back());
            const Bytes expected = bake(selection, nullptr);
            const std::vector<std::string> expected_messages = messages();
            std::vector<int> textures;
            for (size_t i = 0; i + 1 < selection.size(); ++i) {
                textures.push_back(host::object_texture(selection[i]));
                host::Image black = *host::texture_image(textures.back());
                for (size_t p = 0; p < black.pixels.size(); p += black.depth)
                    std::fill_n(&black.pixels[p], black.depth == 2 ? 1 : std::min(black.depth, 3), 0);
                host::set_object_texture(selection[i], host::add_texture(black));
            }
            host::set_object_texture(selection.back(), destination_texture);
            const Bytes expected_coverage = bake(selection, nullptr);
            ASSERT_GT(expected_coverage.size(), 18u);
            ASSERT_FALSE(expected_coverage == expected);
            for (size_t i = 0; i < textures.size(); ++i)
                host::set_object_texture(selection[i], textures[i]);
            const host::Image &first = *host::texture_image(textures[0]);
            const bool refused = !way.written && first.width * first.height * first.depth == 32 * 32 * 4;

            setenv("OVELLINE_COVERAGE", coverage_path.c_str(), 1);
            host::set_allocation_filter(way.filter);
            for (const char *threads : {"1", "all", static_cast<const char *>(nullptr)}) {
                SCOPED_TRACE(threads ? threads : "single buffer");
                write_file(coverage_path, untouched);
                host::set_object_texture(selection.back(), destination_texture);
                EXPECT_TRUE(bake(selection, threads) == expected);
                EXPECT_EQ(messages(), expected_messages);
                EXPECT_TRUE(read_file(coverage_path) == (threads && !refused ? expected_coverage : untouched));
                EXPECT_EQ(host::live_plugin_records(), 0u);
            }
            unsetenv("OVELLINE_COVERAGE");
            host::set_allocation_filter(nullptr);
        }
    std::remove(coverage_path.c_str());
}

// Without OVELLINE_THREADS, or with a value that is not a count, the bake is
// the single-buffer one: the render buffer is asked for whole.
TEST_F(BandedBake, UnsetOrUnreadableSettingKeepsTheSingleBuffer) {
    const std::vector<HostObject *> selection = shuffled_grid();
    const size_t output = 200 * 200 * 3;
    host::set_allocation_filter(allocation_filter);
    for (const char *threads : {static_cast<const char *>(nullptr), "", "two", "-3", "4x"}) {
        SCOPED_TRACE(threads ? threads : "unset");
        allocation_log = AllocationLog();
        bake(selection, threads);
        ASSERT_GE(allocation_log.count, 2);
        EXPECT_EQ(allocation_log.sizes[1], 64 * output);
    }
    EXPECT_EQ(requested_bake_threads(), -1);
    setenv("OVELLINE_THREADS", "5", 1);
    EXPECT_EQ(requested_bake_threads(), 5);
}

} // namespace
