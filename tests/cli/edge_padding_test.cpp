// The image steps behind --padding, on small images, and the arguments that
// ask for them.
#include "cli/command_line.h"
#include "finishing/edge_padding.h"
#include "finishing/seam_padding.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <string>
#include <vector>

namespace cli {
namespace {

using finishing::extend_known_pixels;
using finishing::painted_shares;
using finishing::unwhiten;

host::Image grey(int width, int height, const std::vector<int> &values) {
    host::Image image{width, height, 1, {}};
    for (int v : values)
        image.pixels.push_back(static_cast<unsigned char>(v));
    return image;
}

std::vector<int> values(const host::Image &image) { return {image.pixels.begin(), image.pixels.end()}; }

TEST(EdgePadding, ThePaintedShareOfAPixelIsTheWhiteMissingFromItsLeastColourByte) {
    struct Case {
        std::vector<int> coverage_pixel; // RGB of the black bake
        int share;
    };
    const Case cases[] = {
        {{0, 0, 0}, 255},                             // wholly painted
        {{223, 223, 223}, 32},                        // an eighth
        {{254, 254, 254}, 1},                         // the least a pixel can show
        {{255, 255, 255}, 0},   {{0, 255, 255}, 255}, // a grey source leaves its other colour bytes white
        {{255, 255, 100}, 155},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coverage_pixel[0]);
        host::Image coverage{1, 1, 3, {}};
        for (int v : c.coverage_pixel)
            coverage.pixels.push_back(static_cast<unsigned char>(v));
        EXPECT_EQ(painted_shares(coverage), std::vector<unsigned char>{static_cast<unsigned char>(c.share)});
    }
}

TEST(EdgePadding, UnwhiteningRecoversTheColourMixedWithWhite) {
    struct Case {
        int baked, white, expected;
    };
    const Case cases[] = {
        {177, 127, 100}, // 100 half painted: (177 - 127) 255 / 128 = 99.6
        {200, 100, 165}, // 164.52 rounds up
        {100, 0, 100},   // wholly painted: unchanged
        {255, 200, 255}, // white stays white
        {90, 100, 0},    // below the white share: clamped
        {240, 223, 135}, // at an eighth painted: 17 x 255 / 32 = 135.47
        {252, 250, 102}, // a fiftieth painted: 2 x 255 / 5, good to 1 / p levels only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baked);
        host::Image image = grey(1, 1, {c.baked});
        const host::Image coverage = grey(1, 1, {c.white});
        unwhiten(image, coverage, painted_shares(coverage));
        EXPECT_EQ(values(image), std::vector<int>{c.expected});
    }
}

TEST(EdgePadding, UnwhiteningTakesEveryByteOfAPaintedPixelAndLeavesEmptyOnes) {
    // Pixel 0 half painted: RGB 40, 90, 255 and alpha 128, mixed with white.
    // Pixel 1 unpainted: kept as it is.
    host::Image image{2, 1, 4, {147, 172, 255, 191, 250, 250, 250, 250}};
    const host::Image coverage{2, 1, 4, {127, 127, 127, 191, 255, 255, 255, 250}};
    unwhiten(image, coverage, painted_shares(coverage));
    EXPECT_EQ(values(image), (std::vector<int>{40, 90, 255, 128, 250, 250, 250, 250}));
}

TEST(EdgePadding, EachPassFillsTheNextRingWithTheMeanOfItsKnownNeighbours) {
    struct Case {
        const char *name;
        int width, height;
        std::vector<int> image;
        std::vector<unsigned char> known;
        int passes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"no passes", 3, 1, {10, 255, 255}, {1, 0, 0}, 0, {10, 255, 255}},
        {"one pass reaches the neighbours only",
         5,
         1,
         {255, 255, 60, 255, 255},
         {0, 0, 1, 0, 0},
         1,
         {255, 60, 60, 60, 255}},
        {"the second pass starts from the first",
         5,
         1,
         {255, 255, 60, 255, 255},
         {0, 0, 1, 0, 0},
         2,
         {60, 60, 60, 60, 60}},
        {"a pass reads only what was known before it", 4, 1, {0, 255, 255, 90}, {1, 0, 0, 1}, 1, {0, 0, 90, 90}},
        {"mean rounds halves up", 3, 1, {10, 255, 21}, {1, 0, 1}, 1, {10, 16, 21}},
        {"passes beyond the image change nothing more", 2, 1, {30, 255}, {1, 0}, 5, {30, 30}},
        {"nothing known, nothing filled", 2, 2, {1, 2, 3, 4}, {0, 0, 0, 0}, 3, {1, 2, 3, 4}},
        // Diagonal neighbours count: the corner pixel is reached in one pass
        // from the centre and takes its value; the edge pixels average.
        {"eight neighbours",
         3,
         3,
         {255, 255, 255, 255, 40, 255, 255, 255, 100},
         {0, 0, 0, 0, 1, 0, 0, 0, 1},
         1,
         {40, 40, 40, 40, 40, 70, 40, 70, 100}},
        {"a ring at a time in two dimensions",
         5,
         5,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 80,
          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         1,
         {255, 255, 255, 255, 255, 255, 80,  80,  80,  255, 255, 80, 80,
          80,  255, 255, 80,  80,  80,  255, 255, 255, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host::Image image = grey(c.width, c.height, c.image);
        std::vector<unsigned char> known = c.known;
        extend_known_pixels(image, known, c.passes);
        EXPECT_EQ(values(image), c.expected);
    }
}

TEST(EdgePadding, AllChannelsOfAFilledPixelAreMeans) {
    host::Image image{3, 1, 4, {10, 20, 30, 40, 255, 255, 255, 255, 20, 40, 60, 81}};
    std::vector<unsigned char> known{1, 0, 1};
    extend_known_pixels(image, known, 1);
    EXPECT_EQ(values(image), (std::vector<int>{10, 20, 30, 40, 15, 30, 45, 61, 20, 40, 60, 81}));
    EXPECT_EQ(known, (std::vector<unsigned char>{1, 1, 1}));
}

TEST(EdgePadding, BakesOrIslandMapsOfDifferentShapesAreRefused) {
    host::Image baked{2, 2, 3, std::vector<unsigned char>(12, 200)};
    const host::Image same{2, 2, 3, std::vector<unsigned char>(12, 0)};
    const host::Image other_depth{2, 2, 4, std::vector<unsigned char>(16, 0)};
    const host::Image other_size{2, 1, 3, std::vector<unsigned char>(6, 0)};
    const host::Mesh no_faces;
    const finishing::IslandPixels map = finishing::map_island_pixels(no_faces, 2, 2, 0.5);
    const finishing::IslandPixels other_map = finishing::map_island_pixels(no_faces, 1, 2, 0.5);
    struct Case {
        const host::Image &coverage;
        const finishing::IslandPixels &islands;
        const char *reason;
    };
    const Case cases[] = {
        {other_depth, map, "the coverage bake does not match"},
        {other_size, map, "the coverage bake does not match"},
        {same, other_map, "the island map does not match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        EXPECT_FALSE(finishing::pad_edges(baked, c.coverage, c.islands, 1, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(baked.pixels, std::vector<unsigned char>(12, 200));
    }
}

// Three squares of a layout on a 4 x 1 image: the first two share a corner
// point (one island, u 0 to 0.45), the third stands apart (u 0.47 to 1).
TEST(IslandPixels, FacesSharingACornerPointAreOneIslandAndEachPixelKnowsWhoTouchesAndReachesIt) {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}};
    const auto square = [](std::vector<int> vertices, float u0, float u1) {
        host::Face face;
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k)
            face.corners.push_back({vertices[k], us[k], vs[k], {}});
        return face;
    };
    mesh.faces = {square({0, 1, 2, 3}, 0.0f, 0.25f), square({1, 4, 5, 2}, 0.25f, 0.45f),
                  square({4, 6, 7, 5}, 0.47f, 1.0f)};
    EXPECT_EQ(finishing::face_islands(mesh), (std::vector<int>{0, 0, 1}));

    // Pixel 1 (x 1 to 2): island 0 covers 0.8 of it, island 1 0.12.
    const finishing::IslandPixels tight = finishing::map_island_pixels(mesh, 4, 1, 0.0);
    EXPECT_EQ(tight.owner, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(tight.owner_points, (std::vector<std::uint8_t>{16, 12, 16, 16}));
    EXPECT_EQ(tight.touching, (std::vector<std::uint8_t>{1, 2, 1, 1}));
    EXPECT_EQ(tight.reaching, tight.touching);
    EXPECT_EQ(tight.reacher, (std::vector<int>{0, 0, 1, 1}));
    // Grown by 0.75 pixels, island 0 reaches x 2.55 and island 1 from x 1.13.
    const finishing::IslandPixels grown = finishing::map_island_pixels(mesh, 4, 1, 0.75);
    EXPECT_EQ(grown.owner, tight.owner);
    EXPECT_EQ(grown.touching, tight.touching);
    EXPECT_EQ(grown.reaching, (std::vector<std::uint8_t>{1, 2, 2, 1}));
    EXPECT_EQ(grown.reacher, (std::vector<int>{0, 0, 0, 1}));
}

// Files that give each face vertices of its own (a flat-shaded glTF, to give
// each face its normals) still make islands of faces meeting at a point of
// the layout; a seam (the same point at other texture coordinates) still
// parts them.
TEST(IslandPixels, FacesWithVerticesOfTheirOwnJoinWhereTheyMeetInTheLayout) {
    const auto square = [](host::Mesh &mesh, float x0, float u0, float u1, float v_shift) {
        host::Face face;
        const float xs[4] = {x0, x0 + 1, x0 + 1, x0}, ys[4] = {0, 0, 1, 1};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {0, 0, 0.5f, 0.5f};
        for (int k = 0; k < 4; ++k) {
            face.corners.push_back({static_cast<int>(mesh.vertices.size()), us[k], vs[k] + v_shift, {}});
            mesh.vertices.push_back({xs[k], ys[k], 0});
        }
        mesh.faces.push_back(face);
    };
    struct Case {
        const char *shows;
        float second_u0, second_v_shift;
        std::vector<int> islands;
    } cases[] = {
        {"side by side in the layout", 0.25f, 0.0f, {0, 0, 1}},
        {"apart in the layout: a seam between them", 0.3f, 0.0f, {0, 1, 2}},
        {"the shared side at other coordinates", 0.25f, 0.5f, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        host::Mesh mesh;
        square(mesh, 0, 0.0f, 0.25f, 0.0f);
        square(mesh, 1, c.second_u0, 0.45f, c.second_v_shift);
        square(mesh, 5, 0.6f, 1.0f, 0.0f);
        EXPECT_EQ(finishing::face_islands(mesh), c.islands);
    }
}

// One square island over many bands of rows: every pixel inside is wholly
// its own, every pixel outside its reach untouched, on every row.
TEST(IslandPixels, ASquareOverManyBandsOfRowsCoversEachOfItsPixelsWholly) {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    host::Face face;
    // Columns 4 to 20 and rows 10 to 170 of a 32 x 200 image.
    face.corners = {{0, 4 / 32.0f, 10 / 200.0f, {}},
                    {1, 20 / 32.0f, 10 / 200.0f, {}},
                    {2, 20 / 32.0f, 170 / 200.0f, {}},
                    {3, 4 / 32.0f, 170 / 200.0f, {}}};
    mesh.faces = {face};
    for (unsigned threads : {1u, 3u}) {
        const finishing::IslandPixels map = finishing::map_island_pixels(mesh, 32, 200, 0.0, threads);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * 32 + x;
                const bool inside = x >= 4 && x < 20 && y >= 10 && y < 170;
                const bool apart = x < 3 || x > 20 || y < 9 || y > 170;
                if (inside) {
                    ASSERT_EQ(map.owner[i], 0) << x << ", " << y;
                    ASSERT_EQ(map.owner_points[i], 16) << x << ", " << y;
                    ASSERT_EQ(map.touching[i], 1) << x << ", " << y;
                } else if (apart) {
                    ASSERT_EQ(map.owner[i], -1) << x << ", " << y;
                    ASSERT_EQ(map.reaching[i], 0) << x << ", " << y;
                }
            }
    }
}

// A layout of many small, skewed islands that crowd each other (and some
// that overlap), on an image tall enough for bands of rows on many threads.
host::Mesh crowded_layout() {
    host::Mesh mesh;
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
    };
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 9; ++column) {
            const float u = column / 9.0f + 0.01f * next(), v = row / 24.0f + 0.01f * next();
            const float w = 0.09f + 0.05f * next(), h = 0.03f + 0.03f * next();
            const int first = static_cast<int>(mesh.vertices.size());
            for (int k = 0; k < 4; ++k)
                mesh.vertices.push_back({static_cast<float>(first + k), 0, 0});
            host::Face face;
            face.corners = {{first, u, v, {}},
                            {first + 1, u + w, v + 0.01f * next(), {}},
                            {first + 2, u + w, v + h, {}},
                            {first + 3, u + 0.02f * next(), v + h, {}}};
            mesh.faces.push_back(face);
        }
    return mesh;
}

// The island map and the padding share their rows out among threads; the
// order in which each pixel meets the islands, and so the result, must not
// depend on how many there are.
TEST(IslandPixels, AnyThreadCountGivesTheMapAndThePaddingOfOneThread) {
    const host::Mesh mesh = crowded_layout();
    // Large enough that every step shares its pixels out among several parts.
    const int width = 640, height = 701;
    const finishing::IslandPixels one = finishing::map_island_pixels(mesh, width, height, 1.25, 1);
    host::Image baked{width, height, 3, {}}, coverage{width, height, 3, {}};
    for (int i = 0; i < width * height; ++i) {
        const bool touched = one.touching[i] > 0;
        for (int c = 0; c < 3; ++c) {
            baked.pixels.push_back(static_cast<unsigned char>(touched ? (i * 7 + c * 50) % 256 : 255));
            coverage.pixels.push_back(static_cast<unsigned char>(!touched ? 255
                                                                 : one.owner_points[i] == 16
                                                                     ? 0
                                                                     : 255 - one.owner_points[i] * 15));
        }
    }
    std::string error;
    host::Image padded_one = baked;
    ASSERT_TRUE(finishing::pad_edges(padded_one, coverage, one, 12, error, nullptr, nullptr, 1)) << error;
    ASSERT_NE(padded_one.pixels, baked.pixels);
    for (unsigned threads : {2u, 3u, 7u, 16u, 0u}) {
        SCOPED_TRACE(threads);
        const finishing::IslandPixels map = finishing::map_island_pixels(mesh, width, height, 1.25, threads);
        EXPECT_EQ(map.owner, one.owner);
        EXPECT_EQ(map.owner_points, one.owner_points);
        EXPECT_EQ(map.touching, one.touching);
        EXPECT_EQ(map.reacher, one.reacher);
        EXPECT_EQ(map.reaching, one.reaching);
        host::Image padded = baked;
        ASSERT_TRUE(finishing::pad_edges(padded, coverage, map, 12, error, nullptr, nullptr, threads)) << error;
        EXPECT_EQ(padded.pixels, padded_one.pixels);
    }
}

TEST(SeamlessArguments, BestIsTexelCentresBilinearFilterAndSixteenPassesUnlessPaddingOrFilterIsGiven) {
    struct Case {
        std::vector<std::string> arguments;
        bool texel_centers;
        std::optional<int> padding;
        bool filter_bilinear = false;
        bool padding_adjacent = false;
    };
    const Case cases[] = {
        {{}, false, std::nullopt},
        {{"--texel-centers"}, true, std::nullopt},
        {{"--padding", "4"}, false, 4},
        {{"--padding=0"}, false, 0},
        {{"--filter", "bilinear"}, false, std::nullopt, true},
        {{"--filter=nearest"}, false, std::nullopt, false},
        {{"--best"}, true, 16, true},
        {{"--best", "--padding", "3"}, true, 3, true},
        {{"--padding", "3", "--best"}, true, 3, true},
        {{"--best", "--filter", "nearest"}, true, 16, false},
        {{"--best", "--padding-mode", "adjacent"}, true, 16, true, true},
        {{"--padding-mode=fill"}, false, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments{"a.obj", "b.obj", "-o", "out.tga"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const BakeOptions options = parse_bake_arguments(arguments);
        EXPECT_EQ(options.texel_centers, c.texel_centers);
        EXPECT_EQ(options.padding, c.padding);
        EXPECT_EQ(options.filter_bilinear, c.filter_bilinear);
        EXPECT_EQ(options.padding_adjacent, c.padding_adjacent);
    }
}

TEST(SeamlessArguments, BadPaddingAndFlagValuesAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--padding", "-1"}, "--padding '-1' must be a number of pixels from 0 to 65535"},
        {{"--padding", "65536"}, "--padding '65536' must be"},
        {{"--padding=4px"}, "--padding '4px' must be"},
        {{"--padding"}, "option --padding needs a value"},
        {{"--padding", "2", "--padding", "3"}, "--padding is given twice"},
        {{"--best=yes"}, "option --best takes no value"},
        {{"--texel-centers=1"}, "option --texel-centers takes no value"},
        {{"--filter", "bicubic"}, "--filter 'bicubic' must be nearest or bilinear"},
        {{"--filter"}, "option --filter needs a value"},
        {{"--filter", "nearest", "--filter=bilinear"}, "--filter is given twice"},
        {{"--padding-mode", "mirror"}, "--padding-mode 'mirror' must be fill or adjacent"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments{"a.obj", "b.obj", "-o", "out.tga"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        try {
            parse_bake_arguments(arguments);
            ADD_FAILURE() << "accepted " << c.arguments[0];
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace cli

namespace cli {
namespace {

// Two squares that share an edge on the surface (x = 1), laid out apart on a
// 32 x 16 image, the second mirrored: A at pixels x 2..12 with x = 1 at its
// right edge, B at pixels x 18..28 with x = 1 at its right edge too. Each
// pixel of an island holds 100 times the surface x at its centre.
TEST(SeamPadding, GutterPixelsBesideASeamShowTheFaceAcrossItAndOthersAreLeft) {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    const auto face = [](std::vector<int> vertices, std::vector<std::array<float, 2>> pixels) {
        host::Face f;
        for (std::size_t k = 0; k < vertices.size(); ++k)
            f.corners.push_back({vertices[k], pixels[k][0] / 32, pixels[k][1] / 16, {}});
        return f;
    };
    mesh.faces = {face({0, 1, 2, 3}, {{2, 2}, {12, 2}, {12, 12}, {2, 12}}),
                  face({1, 4, 5, 2}, {{28, 2}, {18, 2}, {18, 12}, {28, 12}})};
    host::Image image{32, 16, 1, std::vector<unsigned char>(32 * 16, 255)};
    std::vector<unsigned char> known(32 * 16, 0);
    for (int y = 2; y < 12; ++y)
        for (int x = 0; x < 32; ++x) {
            const double centre = x + 0.5;
            double surface_x = -1;
            if (centre > 2 && centre < 12)
                surface_x = (centre - 2) / 10;
            else if (centre > 18 && centre < 28)
                surface_x = 1 + (28 - centre) / 10;
            if (surface_x < 0)
                continue;
            image.pixels[y * 32 + x] = static_cast<unsigned char>(std::lround(100 * surface_x));
            known[y * 32 + x] = 1;
        }
    finishing::fill_across_seams(image, known, mesh, finishing::map_island_pixels(mesh, 32, 16, 0.0), 3);
    for (int y = 3; y < 11; ++y) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        // Right of A lies B, surface x climbing past 1; right of B lies A,
        // surface x falling below 1: 10 levels a pixel either way.
        const std::vector<int> right_of_a{image.pixels[y * 32 + 12], image.pixels[y * 32 + 13],
                                          image.pixels[y * 32 + 14]};
        const std::vector<int> right_of_b{image.pixels[y * 32 + 28], image.pixels[y * 32 + 29],
                                          image.pixels[y * 32 + 30]};
        EXPECT_EQ(right_of_a, (std::vector<int>{105, 115, 125}));
        EXPECT_EQ(right_of_b, (std::vector<int>{95, 85, 75}));
        // Left of A and of B the surface ends (x = 0 and x = 2): nothing across.
        EXPECT_EQ(image.pixels[y * 32 + 1], 255);
        EXPECT_EQ(image.pixels[y * 32 + 17], 255);
        EXPECT_EQ(known[y * 32 + 17], 0);
        // Beyond the reach of 3 pixels.
        EXPECT_EQ(image.pixels[y * 32 + 15], 255);
    }

    // With a reach of 8 the gap between A's seam (x 12) and B's edge at the
    // surface's end (x 18) is shared by distance: pixel 14 is nearer the
    // seam, pixel 15 nearer the end, which leaves it to the ring fill.
    std::vector<unsigned char> known_again(32 * 16, 0);
    host::Image again{32, 16, 1, std::vector<unsigned char>(32 * 16, 255)};
    for (std::size_t i = 0; i < known.size(); ++i)
        if (image.pixels[i] != 255 && (i % 32 < 12 || (i % 32 >= 18 && i % 32 < 28))) {
            again.pixels[i] = image.pixels[i];
            known_again[i] = 1;
        }
    finishing::fill_across_seams(again, known_again, mesh, finishing::map_island_pixels(mesh, 32, 16, 0.0), 8);
    EXPECT_EQ(again.pixels[5 * 32 + 14], 125);
    EXPECT_EQ(again.pixels[5 * 32 + 15], 255);
    EXPECT_EQ(known_again[5 * 32 + 15], 0);
}

} // namespace
} // namespace cli
