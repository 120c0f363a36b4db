// `ovelline bake` on destinations with faces that have no exact partner:
// painted from the closest point of the source's surface (--unmatched
// nearest), or left as the plug-in leaves them (--unmatched leave).
#include "formats/model_file.h"
#include "tests/cli/cli_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace cli_test {
namespace {

using Uv = std::array<double, 2>;

// A flat grid of cells x cells squares over [-1, 1]^2 in z = 0, two
// triangles each, laid out by layout(u, v) with u, v in [0, 1].
host::Mesh flat_grid(int cells, const std::function<Uv(double, double)> &layout) {
    host::Mesh mesh;
    std::vector<Uv> uvs;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double u = double(i) / cells, v = double(j) / cells;
            mesh.vertices.push_back({float(2 * u - 1), float(2 * v - 1), 0.0f});
            uvs.push_back(layout(u, v));
        }
    auto corner = [&](int i, int j) {
        const int index = j * (cells + 1) + i;
        return host::Corner{index, float(uvs[index][0]), float(uvs[index][1]), {}};
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            mesh.faces.push_back({{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)}});
            mesh.faces.push_back({{corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)}});
        }
    return mesh;
}

// The source's layout: one chart over 0.1 to 0.9, clear of the texture's edges.
Uv source_layout(double u, double v) { return {0.1 + 0.8 * u, 0.1 + 0.8 * v}; }
// The destination's: the same chart turned a quarter.
Uv turned_layout(double u, double v) { return {0.9 - 0.8 * v, 0.1 + 0.8 * u}; }

// 64 x 64: red 4 per column, green 4 per row, blue 100 (alpha 255 with alpha).
host::Image gradient(bool alpha) {
    const int depth = alpha ? 4 : 3;
    host::Image image{64, 64, depth, std::vector<unsigned char>(64 * 64 * depth, 255)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char *p = &image.pixels[(y * 64 + x) * depth];
            p[0] = static_cast<unsigned char>(4 * x);
            p[1] = static_cast<unsigned char>(4 * y);
            p[2] = 100;
        }
    return image;
}

// The paint at a point of the plane, as the source's layout and
// --texel-centers put the gradient's texels: texel i at tx = (i + 1/2) / 64.
std::array<double, 2> expected_red_green(double x, double y) {
    const double tx = 0.1 + 0.4 * (x + 1), ty = 0.1 + 0.4 * (y + 1);
    return {4 * (tx * 64 - 0.5), 4 * (ty * 64 - 0.5)};
}

// Where a pixel of the output lies on the destination's surface.
struct PixelPlace {
    int face = -1;
    std::array<double, 3> position{};
    bool whole = false; // the pixel's square lies inside that face
};

// The place of the pixel whose lower left corner is (x, y).
PixelPlace place_of(const host::Mesh &mesh, double x, double y, int size) {
    auto weights = [&](const host::Face &face, double px, double py, std::array<double, 3> &w) {
        const auto &a = face.corners[0], &b = face.corners[1], &c = face.corners[2];
        const double ax = a.tx * size, ay = a.ty * size, bx = b.tx * size, by = b.ty * size, cx = c.tx * size,
                     cy = c.ty * size;
        const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        w[1] = ((px - ax) * (cy - ay) - (cx - ax) * (py - ay)) / area;
        w[2] = ((bx - ax) * (py - ay) - (px - ax) * (by - ay)) / area;
        w[0] = 1 - w[1] - w[2];
        return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
    };
    PixelPlace place;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        std::array<double, 3> w;
        if (!weights(mesh.faces[f], x + 0.5, y + 0.5, w))
            continue;
        place.face = static_cast<int>(f);
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                place.position[axis] += w[k] * mesh.vertices[mesh.faces[f].corners[k].vertex][axis];
        place.whole = true;
        for (const auto &[dx, dy] : {Uv{0, 0}, Uv{1, 0}, Uv{0, 1}, Uv{1, 1}})
            place.whole = place.whole && weights(mesh.faces[f], x + dx, y + dy, w);
        return place;
    }
    return place;
}

class ClosestSurfaceTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("gradient.png"), gradient(false));
        write_png(path("gradient_alpha.png"), gradient(true));
        save(path("source.obj"), source, "gradient.png");
    }

    void save(const fs::path &file, const host::Mesh &mesh, const std::string &texture = {}) const {
        formats::ModelObject object;
        object.mesh = mesh;
        object.texture = texture;
        std::string error;
        ASSERT_TRUE(formats::save_model(file.string(), object, error)) << error;
    }

    CommandResult bake(const std::string &destination_file, const std::string &output,
                       std::vector<std::string> options = {}, const std::string &source_file = "source.obj") const {
        std::vector<std::string> arguments = {"bake", "--texel-centers"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {source_file, destination_file, "-o", output});
        return ovelline(arguments);
    }

    // The destination with three inner vertices moved: in the plane
    // (their faces still lie on the source's surface) or off it, the second
    // the other way, so that the bounding box keeps its centre.
    host::Mesh edited(const std::array<float, 3> &by) const {
        host::Mesh mesh = flat_grid(8, turned_layout);
        for (std::size_t i = 0; i < moved_vertices.size(); ++i)
            for (int axis = 0; axis < 3; ++axis)
                mesh.vertices[moved_vertices[i]][axis] += i == 1 ? -by[axis] : by[axis];
        return mesh;
    }

    bool touches_moved(const host::Face &face) const {
        return std::any_of(face.corners.begin(), face.corners.end(), [&](const host::Corner &c) {
            return std::find(moved_vertices.begin(), moved_vertices.end(), c.vertex) != moved_vertices.end();
        });
    }

    // Whether the pixel's square, grown by a pixel and a half, lies inside the
    // moved faces (out of reach of the grown margin of paired faces).
    bool deep_inside_moved(const host::Mesh &mesh, int x, int y, int size) const {
        for (int j = 0; j <= 8; ++j)
            for (int i = 0; i <= 8; ++i) {
                const double px = x - 1.5 + 4.0 * i / 8, py = y - 1.5 + 4.0 * j / 8;
                const PixelPlace place = place_of(mesh, px, py, size);
                if (place.face < 0 || !touches_moved(mesh.faces[place.face]))
                    return false;
            }
        return true;
    }

    // Whether pixel (x, y) lies clear of every moved face, by a pixel and a half.
    bool clear_of_moved(const host::Mesh &mesh, int x, int y, int size) const {
        for (const host::Face &face : mesh.faces) {
            if (!touches_moved(face))
                continue;
            double low_x = 1e9, low_y = 1e9, high_x = -1e9, high_y = -1e9;
            for (const host::Corner &c : face.corners) {
                low_x = std::min(low_x, c.tx * double(size)), high_x = std::max(high_x, c.tx * double(size));
                low_y = std::min(low_y, c.ty * double(size)), high_y = std::max(high_y, c.ty * double(size));
            }
            if (x + 1 >= low_x - 1.5 && x <= high_x + 1.5 && y + 1 >= low_y - 1.5 && y <= high_y + 1.5)
                return false;
        }
        return true;
    }

    const host::Mesh source = flat_grid(4, source_layout);
    const std::vector<int> moved_vertices{3 * 9 + 3, 4 * 9 + 5, 6 * 9 + 4};
};

// Moved vertices: the faces that still pair keep the plug-in's bytes, the
// moved ones get the paint of the surface they lie on; --unmatched leave
// leaves them white.
TEST_F(ClosestSurfaceTest, MovedVerticesPaintedFromTheSurfaceTheyLieOn) {
    const int size = 128;
    const std::string size_option = "--size=128x128";
    // 8 x 8 cells against the source's 4 x 4 would pair nothing: the
    // unchanged destination is the source's own grid, cut alike.
    host::Mesh plain = flat_grid(8, turned_layout);
    host::Mesh own_source = flat_grid(8, source_layout);
    save(path("source.obj"), own_source, "gradient.png");
    save(path("plain.obj"), plain);
    const host::Mesh moved = edited({0.06f, -0.04f, 0.0f});
    save(path("moved.obj"), moved);
    std::size_t moved_faces = 0;
    for (const host::Face &face : moved.faces)
        moved_faces += touches_moved(face);
    ASSERT_EQ(moved_faces, 18u);

    const CommandResult reference = bake("plain.obj", "plain.tga", {size_option});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const host::Image unchanged = load_image(path("plain.tga"));

    const struct {
        const char *name;
        std::vector<std::string> options;
        bool painted;
    } cases[] = {
        {"nearest, the default", {size_option}, true},
        {"leave", {size_option, "--unmatched", "leave"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = bake("moved.obj", "moved.tga", c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string left = "; 18 faces have no partner and ";
        EXPECT_NE(result.err.find("ovelline: paired 110 of 128 faces of moved.obj with source.obj" + left +
                                  (c.painted ? "are painted from the closest surface\n" : "stay unpainted\n")),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("ovelline: painted 18 faces (") != std::string::npos, c.painted) << result.err;
        const host::Image baked = load_image(path("moved.tga"));
        ASSERT_EQ(baked.pixels.size(), unchanged.pixels.size());
        int inside = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const PixelPlace place = place_of(moved, x, y, size);
                if (clear_of_moved(moved, x, y, size)) {
                    ASSERT_EQ(pixel_at(baked, x, y), pixel_at(unchanged, x, y)) << x << ", " << y;
                    continue;
                }
                if (place.face < 0 || !place.whole || !touches_moved(moved.faces[place.face]))
                    continue;
                ++inside;
                const Rgb p = pixel_at(baked, x, y);
                if (!c.painted) {
                    if (deep_inside_moved(moved, x, y, size)) {
                        EXPECT_EQ(p, (Rgb{255, 255, 255})) << x << ", " << y;
                    }
                    continue;
                }
                const auto expected = expected_red_green(place.position[0], place.position[1]);
                EXPECT_NEAR(p[0], expected[0], 1.5) << x << ", " << y;
                EXPECT_NEAR(p[1], expected[1], 1.5) << x << ", " << y;
                EXPECT_EQ(p[2], 100) << x << ", " << y;
            }
        EXPECT_GT(inside, 300);
    }
}

// A finer subdivision of the source pairs no face: the whole bake is by
// closest surface, in the output the plug-in would have made.
TEST_F(ClosestSurfaceTest, FinerSubdivisionIsBakedWhollyByClosestSurface) {
    save(path("fine.obj"), flat_grid(12, turned_layout));
    save(path("source_alpha.obj"), source, "gradient_alpha.png");
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string source;
        int size, depth;
    } cases[] = {
        {"a given size", {"--size", "96x96"}, "source.obj", 96, 3},
        {"no texture: 512 x 512", {}, "source.obj", 512, 3},
        {"a source with alpha: 4 bytes", {"--size", "96x96"}, "source_alpha.obj", 96, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = bake("fine.obj", "fine.tga", c.options, c.source);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("ovelline: paired 0 of 288 faces of fine.obj with " + c.source +
                                  "; 288 faces have no partner and are painted from the closest surface\n"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("ovelline: painted 288 faces ("), std::string::npos) << result.err;
        const host::Image baked = load_image(path("fine.tga"));
        ASSERT_EQ(baked.width, c.size);
        ASSERT_EQ(baked.height, c.size);
        ASSERT_EQ(baked.depth, c.depth);
        const host::Mesh fine = flat_grid(12, turned_layout);
        int inside = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const Rgb p = pixel_at(baked, x, y);
                // Outside the chart (0.1 to 0.9) by more than a pixel: the white ground.
                const double tx = (x + 0.5) / c.size, ty = (y + 0.5) / c.size, margin = 1.0 / c.size;
                if (tx < 0.1 - margin || tx > 0.9 + margin || ty < 0.1 - margin || ty > 0.9 + margin) {
                    ASSERT_EQ(p, (Rgb{255, 255, 255})) << x << ", " << y;
                    continue;
                }
                const PixelPlace place = place_of(fine, x, y, c.size);
                if (!place.whole)
                    continue;
                ++inside;
                const auto expected = expected_red_green(place.position[0], place.position[1]);
                ASSERT_NEAR(p[0], expected[0], 1.5) << x << ", " << y;
                ASSERT_NEAR(p[1], expected[1], 1.5) << x << ", " << y;
                ASSERT_EQ(p[2], 100) << x << ", " << y;
                if (c.depth == 4) {
                    ASSERT_EQ(baked.pixels[(std::size_t(y) * c.size + x) * 4 + 3], 255);
                }
            }
        EXPECT_GT(inside, int(0.3 * c.size * c.size));
    }
}

// Outputs other than the plug-in's Targa file, and every channel of
// --all-textures, get the closest-surface painting too: each equals the
// Targa file of the same bake.
TEST_F(ClosestSurfaceTest, PngOutputsAndChannelsArePaintedAlike) {
    save(path("source.obj"), flat_grid(8, source_layout), "gradient.png");
    save(path("moved.obj"), edited({0.06f, -0.04f, 0.0f}));
    save(path("fine.obj"), flat_grid(12, turned_layout));
    for (const char *destination : {"moved.obj", "fine.obj"}) {
        SCOPED_TRACE(destination);
        ASSERT_EQ(bake(destination, "reference.tga", {"--size=64x64"}).status, 0);
        const host::Image reference = load_image(path("reference.tga"));
        const CommandResult png = bake(destination, "out.png", {"--size=64x64"});
        ASSERT_EQ(png.status, 0) << png.err;
        EXPECT_TRUE(load_image(path("out.png")).pixels == reference.pixels);
        const CommandResult channel = bake(destination, "all.png", {"--size=64x64", "--all-textures"});
        ASSERT_EQ(channel.status, 0) << channel.err;
        EXPECT_TRUE(load_image(path("all_diffuse.png")).pixels == reference.pixels);
    }
}

// A finer copy of a part of the source, made in place: its bounding box and
// so its centre differ from the source's, and centring would carry it off
// its place; it is painted where it lies.
TEST_F(ClosestSurfaceTest, PartInPlaceIsPaintedWhereItLies) {
    host::Mesh part = flat_grid(12, turned_layout);
    for (auto &v : part.vertices)
        v[0] = -1 + 0.75f * (v[0] + 1); // x from -1 to 0.5
    save(path("part.obj"), part);
    const CommandResult result = bake("part.obj", "part.tga", {"--size", "96x96", "--save", "part_baked.obj"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(read_text(path("part_baked.mtl")).find("map_Kd part.tga"), std::string::npos);
    const host::Image baked = load_image(path("part.tga"));
    int inside = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const PixelPlace place = place_of(part, x, y, 96);
            if (!place.whole)
                continue;
            ++inside;
            const auto expected = expected_red_green(place.position[0], place.position[1]);
            const Rgb p = pixel_at(baked, x, y);
            ASSERT_NEAR(p[0], expected[0], 1.5) << x << ", " << y;
            ASSERT_NEAR(p[1], expected[1], 1.5) << x << ", " << y;
        }
    EXPECT_GT(inside, 2000);
}

// --padding counts the pixels painted by closest surface as covered: it
// keeps them (a checked texture would be smoothed over if it filled them from
// their neighbours) and corrects the plug-in's border pixels around them.
TEST_F(ClosestSurfaceTest, PaddingKeepsWhatClosestSurfacePainted) {
    host::Image checks = gradient(false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checks.pixels[(y * 64 + x) * 3 + 2] = ((x / 2 + y / 2) % 2) ? 240 : 10;
    write_png(path("checks.png"), checks);
    save(path("source.obj"), flat_grid(8, source_layout), "checks.png");
    const host::Mesh moved = edited({0.06f, -0.04f, 0.0f});
    save(path("moved.obj"), moved);
    ASSERT_EQ(bake("moved.obj", "plain.tga", {"--size=128x128"}).status, 0);
    const CommandResult result = bake("moved.obj", "padded.tga", {"--size=128x128", "--padding", "16"});
    ASSERT_EQ(result.status, 0) << result.err;
    const host::Image plain = load_image(path("plain.tga")), padded = load_image(path("padded.tga"));
    int inside = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const PixelPlace place = place_of(moved, x, y, 128);
            if (place.face < 0 || !place.whole || !touches_moved(moved.faces[place.face]))
                continue;
            ++inside;
            const Rgb a = pixel_at(plain, x, y), b = pixel_at(padded, x, y);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(a[k], b[k], 1) << x << ", " << y;
        }
    EXPECT_GT(inside, 300);
}

// The gutter around a whole closest-surface bake is filled from it.
TEST_F(ClosestSurfaceTest, PaddingFillsTheGutterAroundAWholeClosestSurfaceBake) {
    save(path("fine.obj"), flat_grid(12, turned_layout));
    ASSERT_EQ(bake("fine.obj", "plain.tga", {"--size", "96x96"}).status, 0);
    const CommandResult result = bake("fine.obj", "padded.tga", {"--size", "96x96", "--padding", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    const host::Image plain = load_image(path("plain.tga")), padded = load_image(path("padded.tga"));
    // The chart spans pixels 9.6 to 86.4: columns 9 and 86 are partly
    // painted, and three passes fill columns 6 to 8 and 87 to 89.
    for (int y = 20; y < 76; ++y)
        for (int x : {6, 7, 8, 87, 88, 89}) {
            EXPECT_EQ(pixel_at(plain, x, y), (Rgb{255, 255, 255})) << x << ", " << y;
            EXPECT_NE(pixel_at(padded, x, y), (Rgb{255, 255, 255})) << x << ", " << y;
        }
    for (int y = 20; y < 76; ++y)
        for (int x = 20; x < 76; ++x)
            ASSERT_EQ(pixel_at(padded, x, y), pixel_at(plain, x, y)) << x << ", " << y;
}

// --gutter transparent when no face pairs and closest surface paints the
// whole destination: the same 4-byte output as after the plug-in's bake,
// alpha 0 beyond the chart and the padding's passes, the colours those of
// the padded bake.
TEST_F(ClosestSurfaceTest, TransparentGutterAroundAWholeClosestSurfaceBake) {
    save(path("fine.obj"), flat_grid(12, turned_layout));
    const struct {
        const char *name;
        std::vector<std::string> padding;
        const char *output;
        int first_opaque, last_opaque; // columns, on rows 20 to 75
    } cases[] = {
        // The chart spans pixels 9.6 to 86.4.
        {"no padding, Targa", {}, "gutter.tga", 9, 86},
        {"no padding, PNG", {}, "gutter.png", 9, 86},
        {"3 passes, PNG", {"--padding", "3"}, "gutter3.png", 6, 89},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--size", "96x96"};
        options.insert(options.end(), c.padding.begin(), c.padding.end());
        if (c.padding.empty())
            options.insert(options.end(), {"--padding", "0"});
        ASSERT_EQ(bake("fine.obj", "padded.tga", options).status, 0);
        options.insert(options.end(), {"--gutter", "transparent"});
        const CommandResult result = bake("fine.obj", c.output, options);
        ASSERT_EQ(result.status, 0) << result.err;
        const host::Image padded = load_image(path("padded.tga")), out = load_image(path(c.output));
        ASSERT_EQ(out.depth, 4);
        ASSERT_EQ(out.width, 96);
        EXPECT_EQ(out.pixels[3], 0) << "a corner of the texture, far from the chart";
        for (int y = 20; y < 76; ++y)
            for (int x = 0; x < 96; ++x) {
                const unsigned char *p = &out.pixels[(std::size_t(y) * 96 + x) * 4];
                ASSERT_EQ(p[3], x >= c.first_opaque && x <= c.last_opaque ? 255 : 0) << x << ", " << y;
                ASSERT_EQ((Rgb{p[0], p[1], p[2]}), pixel_at(padded, x, y)) << x << ", " << y;
            }
    }
}

// Faces lifted beyond the distance limit: their far samples miss, are
// counted, and leave their pixels white, or take the miss colour.
TEST_F(ClosestSurfaceTest, SamplesBeyondTheDistanceLimitAreMissed) {
    save(path("source.obj"), flat_grid(8, source_layout), "gradient.png");
    const host::Mesh lifted = edited({0.0f, 0.0f, 0.3f});
    save(path("lifted.obj"), lifted);
    const int size = 128;
    const struct {
        const char *name;
        std::vector<std::string> options;
        Rgb at_lifted_vertex;
    } cases[] = {
        {"left white", {"--max-distance", "0.05"}, {255, 255, 255}},
        {"in the miss colour", {"--max-distance", "0.05", "--miss-color", "255,0,255"}, {255, 0, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--size", "128x128", "-q"});
        const CommandResult result = bake("lifted.obj", "lifted.tga", options);
        ASSERT_EQ(result.status, 0) << result.err;
        // Reported even with -q, since samples missed; the pairing itself
        // is not, since no face stays unpainted.
        const auto at = result.err.find(" samples missed, farther than 0.05");
        ASSERT_NE(at, std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("ovelline: paired"), std::string::npos) << result.err;
        const host::Image baked = load_image(path("lifted.tga"));
        for (int vertex : moved_vertices) {
            const host::Face &face = *std::find_if(lifted.faces.begin(), lifted.faces.end(),
                                                   [&](const host::Face &f) { return f.corners[0].vertex == vertex; });
            const int x = static_cast<int>(face.corners[0].tx * size), y = static_cast<int>(face.corners[0].ty * size);
            EXPECT_EQ(pixel_at(baked, x, y), c.at_lifted_vertex) << vertex;
        }
    }
}

// Faces that pair, but most of the destination far off the source: the
// meshes are not versions of one surface, and the plug-in's file is taken
// back.
TEST_F(ClosestSurfaceTest, MostOfTheDestinationBeyondTheLimitStopsWithoutAFile) {
    save(path("source.obj"), flat_grid(8, source_layout), "gradient.png");
    host::Mesh far = flat_grid(8, turned_layout);
    // Inner vertices of columns 3 to 7, a whole unit up or down by row (so
    // the bounding box keeps its centre); the faces of columns 0 and 1 and two corner triangles pair.
    for (int j = 1; j < 8; ++j)
        for (int i = 3; i < 8; ++i)
            far.vertices[j * 9 + i][2] = j % 2 ? 1.0f : -1.0f;
    save(path("far.obj"), far);
    const CommandResult result = bake("far.obj", "far.tga", {"--size=64x64", "--max-distance", "0.05"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("ovelline: paired 34 of 128 faces of far.obj with source.obj"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("ovelline: far.obj and source.obj are not versions of one surface: "), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(path("far.tga")));
}

TEST_F(ClosestSurfaceTest, BadValuesAreUsageErrors) {
    save(path("fine.obj"), flat_grid(12, turned_layout));
    const struct {
        std::vector<std::string> options;
        const char *says;
    } cases[] = {
        {{"--unmatched-samples", "0"}, "--unmatched-samples '0' must be a whole number from 1 to 64"},
        {{"--unmatched-samples", "65"}, "--unmatched-samples '65' must be"},
        {{"--max-distance", "-1"}, "--max-distance '-1' must be a distance of 0 or more"},
        {{"--max-distance", "nan"}, "--max-distance 'nan' must be"},
        {{"--max-distance", "inf"}, "--max-distance 'inf' must be"},
        {{"--max-distance", "0.1mm"}, "--max-distance '0.1mm' must be"},
        {{"--unmatched", "closest"}, "--unmatched 'closest' must be nearest or leave"},
        {{"--miss-color", "255,0"}, "--miss-color '255,0' must be R,G,B, each from 0 to 255"},
        {{"--miss-color", "256,0,0"}, "--miss-color '256,0,0' must be"},
        {{"--unmatched", "leave", "--unmatched", "nearest"}, "--unmatched is given twice"},
    };
    for (const auto &c : cases) {
        const CommandResult result = bake("fine.obj", "out.tga", c.options);
        EXPECT_EQ(result.status, 2) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("out.tga")));
    }
}

} // namespace
} // namespace cli_test
