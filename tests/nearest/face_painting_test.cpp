// Painting destination faces from the closest point of the source's surface.
#include "nearest/face_painting.h"
#include "nearest/painted_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using nearest::Point;
using Uv = std::array<double, 2>;

// A grid of cells x cells quads over (u, v) in [0, 1]^2, two triangles each,
// with positions and texture coordinates given as functions of (u, v).
host::Mesh grid_mesh(int cells, const std::function<Point(double, double)> &position,
                     const std::function<Uv(double, double)> &uv) {
    host::Mesh mesh;
    // Runs parallel to mesh.vertices, one entry per vertex in the same order, so a single index
    // finds both the position and the texture coordinates.
    std::vector<Uv> uvs;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double u = double(i) / cells, v = double(j) / cells;
            const Point p = position(u, v);
            mesh.vertices.push_back({float(p[0]), float(p[1]), float(p[2])});
            uvs.push_back(uv(u, v));
        }
    // Vertices are stored row by row with cells + 1 to a row, so with 8 cells corner(3, 2) is
    // vertex 2 * 9 + 3 = 21. Neighbouring faces share vertices through these indices.
    auto corner = [&](int i, int j) {
        const int index = j * (cells + 1) + i;
        return host::Corner{index, float(uvs[index][0]), float(uvs[index][1]), {}};
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // Both triangles contain the diagonal from (i, j) to (i + 1, j + 1) and wind the same
            // way. The half below it comes first; tests that address faces by number rely on this
            // order, as face 1 of a one-cell grid is the half where v exceeds u.
            mesh.faces.push_back({{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)}});
            mesh.faces.push_back({{corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)}});
        }
    return mesh;
}

// With z = 0 throughout, a destination point inside the unit square lies on the source itself, so
// its closest point is that same point and the expected colour can be worked out by formula.
Point on_plane(double u, double v) { return {u, v, 0}; }

// paint_faces takes the positions apart from the mesh, one per vertex in vertex order. That lets a
// test spoil positions while the mesh stays as it is.
std::vector<Point> positions_of(const host::Mesh &mesh) {
    std::vector<Point> positions;
    for (const auto &v : mesh.vertices)
        positions.push_back({v[0], v[1], v[2]});
    return positions;
}

// The cast comes first so that the whole product is computed in std::size_t. The value goes into
// every channel, alpha included when depth is 4.
host::Image filled(int width, int height, int depth, unsigned char value) {
    return {width, height, depth, std::vector<unsigned char>(std::size_t(width) * height * depth, value)};
}

// A 64 x 64 texture whose red rises by 4 per column and green by 4 per row.
host::Image gradient_texture() {
    // Blue stays at 100 everywhere, which tells painted pixels from the 255 or 77 that the tests
    // fill their outputs with. The largest ramp value, 4 * 63 = 252, still fits a byte.
    host::Image image = filled(64, 64, 3, 100);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            image.pixels[(y * 64 + x) * 3 + 0] = static_cast<unsigned char>(4 * x);
            image.pixels[(y * 64 + x) * 3 + 1] = static_cast<unsigned char>(4 * y);
        }
    return image;
}

// Points at the first channel of the pixel, so p[0] to p[depth - 1] are its bytes. x and y are not
// checked and must lie inside the image.
const unsigned char *pixel(const host::Image &image, int x, int y) {
    return &image.pixels[(std::size_t(y) * image.width + x) * image.depth];
}

// Texel centres of the gradient where --texel-centers puts them: texel i at
// tx = (i + 1/2) / 64.
const host::TextureTransform texel_centres{1, 1, -0.5f / 64, -0.5f / 64};

// The source: the unit square as two triangles, laid over texture
// coordinates 0.1 to 0.9, clear of the texture's edges.
host::Mesh square_source() {
    return grid_mesh(1, on_plane, [](double u, double v) { return Uv{0.1 + 0.8 * u, 0.1 + 0.8 * v}; });
}

// The destination: the same square cut into 8 x 8 cells, in a layout turned a
// quarter and placed over 0.05 to 0.95 of a 32 x 32 image.
host::Mesh turned_subdivision() {
    // tx falls as v grows and ty rises with u, so the square's corner (0, 0) lands at (0.95,
    // 0.05). A mix-up of the two axes or of a direction would therefore show in the colours.
    return grid_mesh(8, on_plane, [](double u, double v) { return Uv{0.05 + 0.9 * (1 - v), 0.05 + 0.9 * u}; });
}

// Compares painted pixels with colours computed by inverting the layout, which needs no second
// painter. The source has 2 triangles and the destination 128 on the same plane, so the faces do
// not correspond one to one and the colour has to come from the closest point.
TEST(PaintFaces, FinerSubdivisionOfTheSourceMatchesTheAnalyticColour) {
    const host::Mesh source = square_source(), destination = turned_subdivision();
    const host::Image texture = gradient_texture();
    host::Image output = filled(32, 32, 3, 255);
    const std::vector<std::uint8_t> all(destination.faces.size(), 1);
    const nearest::PaintResult result =
        nearest::paint_faces(destination, positions_of(destination), all, {source, texture, texel_centres}, output, {});

    int checked = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The pixel's centre in the layout, back to the square, to the
            // source's texture coordinates and to the gradient's values.
            const double tx = (x + 0.5) / 32, ty = (y + 0.5) / 32;
            // Inverts turned_subdivision. Pixel (16, 16) has tx = ty = 0.5156, which gives u =
            // 0.5174 and v = 0.4826, and from these a red of about 129.6 and a green of about
            // 122.4.
            const double u = (ty - 0.05) / 0.9, v = 1 - (tx - 0.05) / 0.9;
            // A margin of 1/32 of the square is 0.9 of a pixel in the layout. Pixels between
            // inside and outside meet the layout's edge and are skipped here; the loop further
            // down checks the border by its blue channel.
            const bool inside = u > 1.0 / 32 && u < 1 - 1.0 / 32 && v > 1.0 / 32 && v < 1 - 1.0 / 32;
            const bool outside = u < -1.0 / 32 || u > 1 + 1.0 / 32 || v < -1.0 / 32 || v > 1 + 1.0 / 32;
            const unsigned char *p = pixel(output, x, y);
            if (outside) {
                EXPECT_EQ(p[0], 255) << x << "," << y << " lies outside every face and stays white";
                continue;
            }
            if (!inside)
                continue;
            // Texel i holds 4 * i and has its centre at (i + 1/2) / 64, so the gradient at
            // coordinate t is 4 * (t * 64 - 1/2). The tolerance of one level below leaves room for
            // rounding to a byte.
            const double red = 4 * ((0.1 + 0.8 * u) * 64 - 0.5), green = 4 * ((0.1 + 0.8 * v) * 64 - 0.5);
            EXPECT_NEAR(p[0], red, 1.0) << x << "," << y;
            EXPECT_NEAR(p[1], green, 1.0) << x << "," << y;
            EXPECT_EQ(p[2], 100) << x << "," << y;
            ++checked;
        }
    // Guards against a loop that compares next to nothing. Columns and rows 3 to 28 are inside,
    // which makes at least 26 * 26 = 676 pixels.
    EXPECT_GT(checked, 600);
    // The layout's edge crosses column 1 at 1.6 and row 30 at 30.4: grown by
    // half a pixel, as the plug-in grows its triangles, the faces paint
    // those border pixels whole (blue 100, no white mixed in), and the
    // pixels beyond stay white.
    for (int i = 8; i < 24; ++i) {
        // Positions 8 to 23 stay well away from the layout's corners, so just one edge of the
        // layout is near each pixel tested.
        for (const auto &[x, y] : {std::pair{1, i}, std::pair{30, i}, std::pair{i, 1}, std::pair{i, 30}})
            EXPECT_EQ(pixel(output, x, y)[2], 100) << x << "," << y;
        for (const auto &[x, y] : {std::pair{0, i}, std::pair{31, i}, std::pair{i, 0}, std::pair{i, 31}})
            EXPECT_EQ(pixel(output, x, y)[2], 255) << x << "," << y;
    }
    EXPECT_EQ(result.counts.faces, destination.faces.size());
    EXPECT_EQ(result.counts.samples_missed, 0u);
    // 128 sample columns and rows, at (k + 1/2) / 128: those from 6.4 to
    // 121.6 lie in the layout, k = 6 to 121.
    EXPECT_EQ(result.counts.samples, 116u * 116u);
}

// Samples whose column equals their row fall exactly on the diagonal shared by two triangles.
// Counting such a sample twice, or not at all, would change the totals, which are 576, 5184 and
// 9216 for 1, 3 and 4 samples per side.
TEST(PaintFaces, SamplesOfFacesThatTileTheLayoutAreCountedOnce) {
    // 7 x 7 cells over exactly the whole layout: every sample of the image
    // lies in exactly one triangle, also on the shared edges.
    const host::Mesh destination = grid_mesh(7, on_plane, [](double u, double v) { return Uv{u, v}; });
    const host::Mesh source = square_source();
    const host::Image texture = gradient_texture();
    host::Image output = filled(24, 24, 4, 255);
    const std::vector<std::uint8_t> all(destination.faces.size(), 1);
    for (int samples : {1, 3, 4}) {
        nearest::PaintSettings settings;
        settings.samples_per_side = samples;
        const nearest::PaintResult result =
            nearest::paint_faces(destination, positions_of(destination), all, {source, texture, {}}, output, settings);
        // The output is reused between rounds without a reset, which is harmless because the
        // checks look at counts and shares and not at the pixels.
        EXPECT_EQ(result.counts.samples, std::size_t(24 * 24 * samples * samples)) << samples;
        EXPECT_EQ(nearest::count_samples(destination, all, 24, 24, samples), result.counts.samples) << samples;
        EXPECT_EQ(result.counts.pixels, 24u * 24u);
        // A cell is 24 / 7 = 3.43 pixels wide, so many pixels are divided among several triangles.
        // Their parts must still add up to exactly 1, with one entry per painted pixel.
        ASSERT_EQ(result.shares.size(), 24u * 24u);
        for (const nearest::PaintedShare &share : result.shares)
            ASSERT_EQ(share.share, 1.0f) << "pixel " << share.pixel;
    }
}

// One face lies on the source at distance 0 and the other at 0.5, so a limit of 0.2 separates them
// cleanly. The two cases differ in what a missed sample does to its pixel.
TEST(PaintFaces, SamplesBeyondTheDistanceLimit) {
    // The destination: the source square's two triangles over the whole
    // layout, the second lifted 0.5 off the surface; the limit is 0.2.
    const host::Mesh source = square_source();
    host::Mesh split = grid_mesh(1, on_plane, [](double u, double v) { return Uv{u, v}; });
    // One byte per face in face order, where a nonzero byte selects the face.
    const std::vector<std::uint8_t> lifted_face{0, 1}, all{1, 1};
    // The two triangles share the vertices at (0, 0) and (1, 1). Face 1 gets three vertices of its
    // own, because lifting the shared ones would tilt face 0 off the source as well.
    split.faces[1].corners.clear();
    for (const auto &[u, v] : {Uv{0, 0}, Uv{1, 1}, Uv{0, 1}}) {
        split.vertices.push_back({float(u), float(v), 0.5f});
        split.faces[1].corners.push_back({int(split.vertices.size()) - 1, float(u), float(v), {}});
    }
    // Has to follow the appended vertices, since paint_faces refuses a list of positions shorter
    // than the vertices.
    const std::vector<Point> positions = positions_of(split);
    const host::Image texture = gradient_texture();
    // Counts with the same image size and samples per side as the painting below, so the result is
    // the exact number of misses to expect. About half of the 64 * 64 = 4096 samples belong to the
    // lifted face, and the assertion makes sure the test is not an empty one.
    const std::size_t lifted_samples = nearest::count_samples(split, lifted_face, 16, 16, 4);
    ASSERT_GT(lifted_samples, 1000u);

    struct Case {
        const char *name;
        std::optional<std::array<unsigned char, 3>> miss_colour;
    };
    for (const Case &c : {Case{"missed samples leave the pixel as it was", std::nullopt},
                          Case{"missed samples take the miss colour", std::array<unsigned char, 3>{255, 0, 255}}}) {
        SCOPED_TRACE(c.name);
        host::Image output = filled(16, 16, 3, 77);
        nearest::PaintSettings settings;
        settings.max_distance = 0.2;
        settings.miss_colour = c.miss_colour;
        const nearest::PaintResult result =
            nearest::paint_faces(split, positions, all, {source, texture, texel_centres}, output, settings);
        EXPECT_EQ(result.counts.samples, 16u * 16u * 16u);
        EXPECT_EQ(result.counts.samples_missed, lifted_samples);
        // A face counts once it has painted something. The lifted face does so through the miss
        // colour, and without that colour it is left out.
        EXPECT_EQ(result.counts.faces, c.miss_colour ? 2u : 1u);
        // Pixel (2, 13) lies wholly in the lifted face, (13, 2) in the other.
        const unsigned char *missed = pixel(output, 2, 13), *hit = pixel(output, 13, 2);
        if (c.miss_colour)
            EXPECT_EQ(std::vector<int>(missed, missed + 3), (std::vector<int>{255, 0, 255}));
        else
            EXPECT_EQ(std::vector<int>(missed, missed + 3), (std::vector<int>{77, 77, 77}));
        // Blue 100 comes from the texture, so the face within the limit is painted normally in
        // both cases.
        EXPECT_EQ(hit[2], 100);
    }
}

TEST(PaintFaces, OnlyTheGivenFacesArePainted) {
    const host::Mesh source = square_source(), destination = turned_subdivision();
    const host::Image texture = gradient_texture();
    std::vector<std::uint8_t> some(destination.faces.size(), 0);
    for (std::size_t f = 0; f < some.size(); f += 3)
        some[f] = 1;
    host::Image output = filled(32, 32, 3, 255);
    const nearest::PaintResult result = nearest::paint_faces(destination, positions_of(destination), some,
                                                             {source, texture, texel_centres}, output, {});
    host::Image painted_alone = filled(32, 32, 3, 255);
    for (std::size_t f = 0; f < some.size(); ++f) {
        std::vector<std::uint8_t> one(some.size(), 0);
        one[f] = some[f];
        if (one[f])
            nearest::paint_faces(destination, positions_of(destination), one, {source, texture, texel_centres},
                                 painted_alone, {});
    }
    // Rounds up, as the selection starts with face 0: of 128 faces, 0, 3, ... 126 are chosen,
    // which is 130 / 3 = 43.
    EXPECT_EQ(result.counts.faces, (some.size() + 2) / 3);
    EXPECT_EQ(result.counts.samples, nearest::count_samples(destination, some, 32, 32, 4));
    // Pixels that none of the faces touch stay white; the rest are painted.
    std::size_t white = 0;
    // A painted pixel takes its blue from the texture's 100, so it cannot pass for untouched white
    // even where red and green are high.
    for (std::size_t i = 0; i < 32 * 32; ++i)
        white += output.pixels[3 * i] == 255 && output.pixels[3 * i + 1] == 255 && output.pixels[3 * i + 2] == 255;
    EXPECT_EQ(white, 32u * 32u - result.counts.pixels);
    // Loose bounds that show a partial painting. The whole layout covers about 829 of the 1024
    // pixels and the chosen faces about a third of that, plus the border pixels they reach into.
    EXPECT_GT(result.counts.pixels, 100u);
    EXPECT_LT(result.counts.pixels, 32u * 32u * 2 / 3);
}

// The output must not depend on how the work is divided. The wavy surface is cut into 20 cells on
// one side and 13 on the other, so the closest points are not simply shared vertices.
TEST(PaintFaces, SameBytesWithAnyNumberOfThreads) {
    const host::Mesh source = grid_mesh(
        20,
        [](double u, double v) {
            return Point{u, v, 0.2 * std::sin(6 * u * v)};
        },
        [](double u, double v) {
            return Uv{u, v};
        });
    const host::Mesh destination = grid_mesh(
        13,
        [](double u, double v) {
            return Point{u, v, 0.2 * std::sin(6 * u * v)};
        },
        [](double u, double v) {
            return Uv{v, 1 - u};
        });
    const host::Image texture = gradient_texture();
    const std::vector<std::uint8_t> all(destination.faces.size(), 1);
    host::Image one_thread = filled(100, 60, 4, 255);
    nearest::PaintSettings settings;
    settings.threads = 1;
    const nearest::PaintResult alone =
        nearest::paint_faces(destination, positions_of(destination), all, {source, texture, {}}, one_thread, settings);
    for (unsigned threads : {2u, 7u, 0u}) {
        // Starts from the same fill as one_thread, so comparing the complete byte vectors is
        // meaningful.
        host::Image many = filled(100, 60, 4, 255);
        settings.threads = threads;
        const nearest::PaintResult result =
            nearest::paint_faces(destination, positions_of(destination), all, {source, texture, {}}, many, settings);
        EXPECT_EQ(many.pixels, one_thread.pixels) << threads << " threads";
        EXPECT_EQ(result.counts.samples, alone.counts.samples);
        EXPECT_EQ(result.counts.pixels, alone.counts.pixels);
        EXPECT_EQ(result.shares.size(), alone.shares.size());
    }
}

TEST(PaintFaces, LaterSourcesBlendByTheirAlpha) {
    // A 4-byte source of one colour with alpha 51 (a fifth) over a grey pixel.
    const host::Mesh source = square_source();
    const host::Mesh destination = grid_mesh(1, on_plane, [](double u, double v) { return Uv{u, v}; });
    // The texture has one colour throughout, so the result does not depend on where it is sampled
    // and only the blending decides the expected bytes.
    host::Image texture = filled(4, 4, 4, 0);
    for (std::size_t i = 0; i < 16; ++i) {
        texture.pixels[4 * i] = 250;
        texture.pixels[4 * i + 3] = 51;
    }
    const std::vector<std::uint8_t> all(2, 1);
    struct Case {
        const char *name;
        bool blend;
        std::vector<int> expected;
    };
    // Copying replaces all four bytes. Blending weighs the source by 51 / 255 = 0.2: red is 100 +
    // 0.2 * (250 - 100) = 130, green and blue are 100 - 0.2 * 100 = 80, and the output keeps its
    // own alpha of 200.
    for (const Case &c : {Case{"the first source copies, alpha included", false, {250, 0, 0, 51}},
                          Case{"a later source lays its colour over by alpha", true, {130, 80, 80, 200}}}) {
        host::Image output = filled(8, 8, 4, 100);
        // An alpha of 200 differs from the source's 51 and from the grey 100, so the expected
        // bytes reveal which alpha was kept.
        for (std::size_t i = 0; i < 64; ++i)
            output.pixels[4 * i + 3] = 200;
        nearest::PaintSettings settings;
        settings.blend = c.blend;
        nearest::paint_faces(destination, positions_of(destination), all, {source, texture, {}}, output, settings);
        const unsigned char *p = pixel(output, 3, 4);
        EXPECT_EQ(std::vector<int>(p, p + 4), c.expected) << c.name;
    }
}

TEST(PaintFaces, SettingsOutOfRangeAreRefused) {
    const host::Mesh source = square_source(), destination = square_source();
    const host::Image texture = gradient_texture();
    host::Image output = filled(8, 8, 3, 255);
    const std::vector<std::uint8_t> all(2, 1);
    struct Case {
        const char *name;
        int samples;
        std::optional<double> limit;
        std::size_t positions;
    };
    // Each case spoils one value and leaves the others valid, so the exception can be put down to
    // that value. NaN has a case of its own because a plain limit < 0 is false for it.
    for (const Case &c : {Case{"no samples", 0, std::nullopt, 4}, Case{"too many samples", 65, std::nullopt, 4},
                          Case{"negative limit", 4, -1.0, 4}, Case{"limit not a number", 4, NAN, 4},
                          Case{"positions short of the vertices", 4, std::nullopt, 3}}) {
        nearest::PaintSettings settings;
        settings.samples_per_side = c.samples;
        settings.max_distance = c.limit;
        std::vector<Point> positions = positions_of(destination);
        // The square has 4 vertices, so 4 leaves the list unchanged and 3 drops the last position.
        positions.resize(c.positions);
        EXPECT_THROW(nearest::paint_faces(destination, positions, all, {source, texture, {}}, output, settings),
                     std::invalid_argument)
            << c.name;
    }
}

TEST(PaintFaces, CornersBeyondReasonPaintNothingAndMissOnlyTheirOwn) {
    // Face 0 has texture coordinates far out or no number at all; face 1 is
    // sound but its positions are not numbers; face 2 is sound.
    const host::Mesh source = square_source();
    host::Mesh destination = grid_mesh(1, on_plane, [](double u, double v) { return Uv{u, v}; });
    // The copy is made before face 0 is spoiled below, so face 2 keeps the sound corners.
    destination.faces.push_back(destination.faces[0]);
    destination.faces[0].corners[0].tx = 1e30f;
    destination.faces[0].corners[1].ty = NAN;
    destination.faces[0].corners[2].tx = -INFINITY;
    std::vector<Point> positions = positions_of(destination);
    const host::Image texture = gradient_texture();
    host::Image output = filled(16, 16, 3, 77);
    for (int corner : {0, 1, 2}) {
        std::vector<Point> broken = positions;
        // One bad coordinate in any single corner must make the whole face miss. Face 2 is
        // switched off here because it shares two of these vertices and would be spoiled too.
        broken[destination.faces[1].corners[corner].vertex] = {NAN, 0, 0};
        const nearest::PaintResult result =
            nearest::paint_faces(destination, broken, {1, 1, 0}, {source, texture, {}}, output, {});
        EXPECT_GT(result.counts.samples, 1000u) << corner;
        EXPECT_EQ(result.counts.samples_missed, result.counts.samples) << corner;
        EXPECT_EQ(result.counts.pixels, 0u) << corner;
    }
    // With sound positions, face 0 still has unusable texture coordinates. It must add neither a
    // painted face nor a missed sample, and must not keep face 2 from being painted.
    const nearest::PaintResult sound =
        nearest::paint_faces(destination, positions, {1, 0, 1}, {source, texture, {}}, output, {});
    EXPECT_EQ(sound.counts.samples_missed, 0u);
    EXPECT_EQ(sound.counts.faces, 1u);
}

TEST(CoverPaintedPixels, MixesBlackInByTheShare) {
    host::Image coverage = filled(4, 1, 4, 255);
    // Each entry is a pixel index and a share, and the colour is scaled by 1 - share: 255 * 0.5 =
    // 127.5 becomes 128 and 255 * 0.875 = 223.1 becomes 223. Alpha stays 255, and index 9 lies
    // beyond the 4 pixels and changes nothing.
    nearest::cover_painted_pixels(coverage, {{0, 1.0f}, {1, 0.5f}, {2, 0.125f}, {9, 1.0f}});
    EXPECT_EQ(coverage.pixels,
              (std::vector<unsigned char>{0, 0, 0, 255, 128, 128, 128, 255, 223, 223, 223, 255, 255, 255, 255, 255}));
}

} // namespace
