// --texel-centers, --padding and --best of `ovelline bake`, end to end: the
// pixels of the written Targa file, the messages and exit status, and the
// files left in the output's folder.
#include "tests/cli/cli_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cli_test {
namespace {

const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";
const std::array<int, 4> white{255, 255, 255, 255};

std::vector<Vec3> unit_square() { return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}; }

// The square (u0, v0) to (u1, v1) of texture space, corners in the order of unit_square().
std::vector<Vec2> uv_rectangle(float u0, float v0, float u1, float v1) {
    return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
}

host::Image uniform_image(int width, int height, const std::vector<int> &colour) {
    host::Image image{width, height, static_cast<int>(colour.size()), {}};
    for (int i = 0; i < width * height; ++i)
        for (int channel : colour)
            image.pixels.push_back(static_cast<unsigned char>(channel));
    return image;
}

std::array<int, 4> bytes_at(const host::Image &image, int x, int y) {
    std::array<int, 4> bytes{0, 0, 0, 255};
    for (int c = 0; c < image.depth; ++c)
        bytes[c] = image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.depth + c];
    return bytes;
}

int largest_difference(const std::array<int, 4> &a, const std::array<int, 4> &b, int depth) {
    int largest = 0;
    for (int c = 0; c < depth; ++c)
        largest = std::max(largest, std::abs(a[c] - b[c]));
    return largest;
}

std::vector<std::string> folder_entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SeamlessOptionsTest : public TemporaryFolderTest {};

// Four texels in a row, baked onto a 4 x 1 output through a layout that maps
// them 1 : 1. Each output pixel is the mean of its 8 x 8 render samples, and
// which texel a sample fetches shows where the plug-in takes the sample and
// the texel to be. The rasteriser widens a triangle to whole samples and
// spreads its texture coordinates over the widened span, so the bake is
// exact only when the corners the plug-in is handed fall on whole samples,
// which the centring sees to.
TEST_F(SeamlessOptionsTest, TexelCentersGiveEachTexelOfAOneToOneLayoutOnceInOrder) {
    const std::array<Rgb, 4> texels{Rgb{250, 10, 10}, Rgb{10, 250, 10}, Rgb{10, 10, 250}, Rgb{130, 130, 130}};
    host::Image texture{4, 1, 3, {}};
    for (const Rgb &texel : texels)
        texture.pixels.insert(texture.pixels.end(), texel.begin(), texel.end());
    write_png(path("texels.png"), texture);

    // Half a render sample of the 32 x 8 buffer, in u and in v.
    const float half_u = 0.5f / 32, half_v = 0.5f / 8;
    const std::vector<Vec2> on_pixel_edges = uv_rectangle(0, 0, 1, 1);
    const std::vector<Vec2> half_a_sample_on = uv_rectangle(half_u, half_v, 1 + half_u, 1 + half_v);
    enum class Expect { exact, half_from_next_texel, shifted_towards_next_texel };
    struct Case {
        const char *name;
        const std::vector<Vec2> &layout; // of source and destination alike
        bool centred;
        Expect expect;
    };
    const Case cases[] = {
        // Plain, a sample fetches the texel corner nearest to it.
        {"corners on pixel edges, plain: half of each pixel from the next texel", on_pixel_edges, false,
         Expect::half_from_next_texel},
        // Centred, the corners would move half a sample off the whole
        // samples and the widened span would stretch the layout by one
        // sample in 32; they are put back on the nearest whole sample.
        {"corners on pixel edges, centred: each texel exactly", on_pixel_edges, true, Expect::exact},
        {"corners half a sample on, plain: shifted towards the next texel", half_a_sample_on, false,
         Expect::shifted_towards_next_texel},
        // Centred, the destination's corners come to lie on whole samples and
        // each sample reads the texture at its own centre.
        {"corners half a sample on, centred: each texel exactly", half_a_sample_on, true, Expect::exact},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_obj(path("source.obj"), {{unit_square(), c.layout}}, "texels.png");
        write_obj(path("destination.obj"), {{unit_square(), c.layout}});
        std::vector<std::string> arguments{"bake", "source.obj", "destination.obj", "--size", "4x1", "-o", "out.tga"};
        if (c.centred)
            arguments.insert(arguments.end(), {"--texel-centers", "--save", "saved.obj"});
        const CommandResult result = ovelline(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const host::Image out = load_image(path("out.tga"));
        ASSERT_EQ(out.width, 4);
        ASSERT_EQ(out.height, 1);
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(x);
            const Rgb got = pixel_at(out, x, 0), &own = texels[x], &next = texels[(x + 1) % 4];
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(::testing::Message() << "channel " << k);
                switch (c.expect) {
                case Expect::exact:
                    EXPECT_EQ(got[k], own[k]);
                    break;
                case Expect::half_from_next_texel:
                    EXPECT_EQ(got[k], (own[k] + next[k]) / 2);
                    break;
                case Expect::shifted_towards_next_texel:
                    // At least a quarter of the way, never past the middle by much.
                    if (own[k] != next[k]) {
                        const double share = static_cast<double>(got[k] - own[k]) / (next[k] - own[k]);
                        EXPECT_GE(share, 0.25);
                        EXPECT_LE(share, 0.6);
                    }
                    break;
                }
            }
        }
        if (c.centred) {
            // The move is for the plug-in's run only: the saved model keeps the
            // loaded layout.
            std::istringstream saved(read_text(path("saved.obj")));
            std::vector<Vec2> saved_uvs;
            for (std::string word; saved >> word;)
                if (word == "vt") {
                    Vec2 uv{};
                    saved >> uv[0] >> uv[1];
                    saved_uvs.push_back(uv);
                }
            ASSERT_EQ(saved_uvs.size(), c.layout.size());
            for (std::size_t i = 0; i < saved_uvs.size(); ++i)
                for (int a = 0; a < 2; ++a)
                    EXPECT_FLOAT_EQ(saved_uvs[i][a], c.layout[i][a]) << "corner " << i;
        }
    }
}

// A diamond island in a 40 x 40 output, painted in one colour: its slanted
// borders cover every share of a pixel.
class PaddingTest : public SeamlessOptionsTest {
protected:
    static constexpr int size = 40;

    void bake_island(const std::vector<int> &colour, const std::vector<std::string> &options) {
        write_png(path("paint.png"), uniform_image(8, 8, colour));
        write_obj(path("source.obj"), {{unit_square(), uv_rectangle(0, 0, 1, 1)}}, "paint.png");
        write_obj(path("destination.obj"),
                  {{unit_square(), {{0.5f, 0.13f}, {0.83f, 0.5f}, {0.5f, 0.87f}, {0.17f, 0.5f}}}});
        std::vector<std::string> arguments{"bake", "source.obj", "destination.obj", "--size", "40x40", "-o"};
        CommandResult result = ovelline(arguments_with(arguments, "plain.tga", {}));
        ASSERT_EQ(result.status, 0) << result.err;
        result = ovelline(arguments_with(arguments, "padded.tga", options));
        ASSERT_EQ(result.status, 0) << result.err;
    }

    static std::vector<std::string> arguments_with(std::vector<std::string> arguments, const std::string &output,
                                                   const std::vector<std::string> &options) {
        arguments.push_back(output);
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
};

// Chebyshev distance from every pixel to the nearest pixel that is in the set.
std::vector<int> distances_to(const std::vector<bool> &in_set, int size) {
    std::vector<int> distance(in_set.size(), 1 << 20);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int sy = 0; sy < size; ++sy)
                for (int sx = 0; sx < size; ++sx)
                    if (in_set[sy * size + sx])
                        distance[y * size + x] =
                            std::min(distance[y * size + x], std::max(std::abs(sx - x), std::abs(sy - y)));
    return distance;
}

TEST_F(PaddingTest, BordersTakeTheSourceColourAndGuttersFillToTheGivenDistance) {
    struct Case {
        const char *name;
        std::vector<int> colour;
        std::vector<std::string> options;
        int passes;
    };
    const Case cases[] = {
        {"3 bytes, --padding 3", {200, 120, 40}, {"--padding", "3"}, 3},
        {"4 bytes, alpha too", {200, 120, 40, 90}, {"--padding=2"}, 2},
        {"--best pads 16", {200, 120, 40}, {"--best"}, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bake_island(c.colour, c.options);
        const host::Image plain = load_image(path("plain.tga")), padded = load_image(path("padded.tga"));
        ASSERT_EQ(plain.width, size);
        ASSERT_EQ(padded.width, size);
        ASSERT_EQ(padded.depth, static_cast<int>(c.colour.size()));
        const int depth = padded.depth;
        std::array<int, 4> colour{c.colour[0], c.colour[1], c.colour[2], depth == 4 ? c.colour[3] : 255};

        std::vector<bool> touched(size * size), whole(size * size);
        for (int i = 0; i < size * size; ++i) {
            touched[i] = bytes_at(plain, i % size, i / size) != white;
            whole[i] = bytes_at(plain, i % size, i / size) == colour;
        }
        const std::vector<int> from_touched = distances_to(touched, size), from_whole = distances_to(whole, size);
        int borders = 0, filled = 0, border_error = 0;
        for (int i = 0; i < size * size; ++i) {
            SCOPED_TRACE(::testing::Message() << "pixel " << i % size << ", " << i / size);
            const std::array<int, 4> before = bytes_at(plain, i % size, i / size);
            const std::array<int, 4> after = bytes_at(padded, i % size, i / size);
            if (whole[i]) {
                EXPECT_EQ(after, colour);
            } else if (touched[i]) {
                // The share painted, from the blue byte (40 mixed with 255).
                // Both bakes are rounded to whole levels, which leaves up to
                // 1 / painted levels in the correction.
                const double painted = (255.0 - before[2]) / (255.0 - colour[2]);
                const int tolerance = painted >= 0.5 ? 2 : static_cast<int>(std::ceil(1.0 / painted + 0.5));
                const int error = largest_difference(after, colour, depth);
                EXPECT_LE(error, tolerance) << "painted " << painted;
                border_error = std::max(border_error, error);
                ++borders;
            }
        }
        EXPECT_LE(border_error, 8);
        for (int i = 0; i < size * size; ++i) {
            SCOPED_TRACE(::testing::Message() << "pixel " << i % size << ", " << i / size);
            const std::array<int, 4> after = bytes_at(padded, i % size, i / size);
            if (touched[i])
                continue;
            // Gutter pixels are means of their neighbours: no further from
            // the colour than the border pixels they start from.
            if (from_whole[i] <= c.passes) {
                EXPECT_LE(largest_difference(after, colour, depth), std::max(border_error, 2));
                ++filled;
            } else if (from_touched[i] > c.passes) {
                EXPECT_EQ(after, white);
            }
        }
        EXPECT_GT(borders, 40);
        EXPECT_GT(filled, 4 * c.passes * 10);
    }
}

TEST_F(PaddingTest, TheCorrectedFileKeepsTheOutputsPermissionsAndNoTemporaryFileIsLeft) {
    bake_island({200, 120, 40}, {"--padding", "1"});
    struct stat plain_status {
    }, padded_status{};
    ASSERT_EQ(stat(path("plain.tga").c_str(), &plain_status), 0);
    ASSERT_EQ(stat(path("padded.tga").c_str(), &padded_status), 0);
    EXPECT_EQ(padded_status.st_mode, plain_status.st_mode);
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"destination.mtl", "destination.obj", "padded.tga",
                                                                "paint.png", "plain.tga", "source.mtl", "source.obj"}));
}

TEST_F(PaddingTest, AnOutputNameAsLongAsTheFileSystemTakesIsPadded) {
    // The coverage bake's temporary file, named after the output, once
    // could not be made beside a name this long.
    const std::string output = std::string(251, 'o') + ".tga";
    bake_island({200, 120, 40}, {"--padding", "4"});
    const CommandResult result =
        ovelline({"bake", "source.obj", "destination.obj", "--size", "40x40", "--padding", "4", "-o", output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_text(path(output)), read_text(path("padded.tga")));
    EXPECT_EQ(folder_entries(folder).size(), 8u); // the inputs, plain.tga, padded.tga and the output
}

// Two islands of a 40 x 40 layout side by side with a thin gap between them,
// painted in two colours: the plug-in grows each by half a pixel, so its
// paint crosses a gap narrower than that into the other island's pixels.
TEST_F(PaddingTest, PixelsNearAGapBetweenTwoIslandsTakeEachIslandsOwnColourNeverAMean) {
    const std::array<int, 4> colour_a{200, 40, 40, 255}, colour_b{40, 60, 210, 255};
    host::Image paint{20, 20, 3, {}};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            for (int k = 0; k < 3; ++k)
                paint.pixels.push_back(static_cast<unsigned char>(x < 10 ? colour_a[k] : colour_b[k]));
    write_png(path("paint.png"), paint);
    // The source: two quads of a strip, each well inside its half of the paint.
    const std::vector<Vec3> left{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<Vec3> right{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    write_obj(path("source.obj"),
              {{left, uv_rectangle(0.1f, 0.1f, 0.4f, 0.9f)}, {right, uv_rectangle(0.6f, 0.1f, 0.9f, 0.9f)}},
              "paint.png");

    // Corners in output pixels, bottom then top of the edges that face the gap.
    struct Case {
        const char *name;
        float a_bottom, a_top, b_bottom, b_top;
    };
    const Case cases[] = {
        {"a gap of one pixel", 20.3f, 20.3f, 21.3f, 21.3f},
        {"a gap of 0.4 pixels inside one pixel column", 20.3f, 20.3f, 20.7f, 20.7f},
        {"a slanted gap of one pixel", 18.2f, 22.6f, 19.2f, 23.6f},
        {"a slanted gap of half a pixel", 18.2f, 22.6f, 18.7f, 23.1f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const float y0 = 4, y1 = 36;
        const auto uv = [](float x, float y) { return Vec2{x / size, y / size}; };
        write_obj(path("destination.obj"), {{left, {uv(4, y0), uv(c.a_bottom, y0), uv(c.a_top, y1), uv(4, y1)}},
                                            {right, {uv(c.b_bottom, y0), uv(36, y0), uv(36, y1), uv(c.b_top, y1)}}});
        const CommandResult result =
            ovelline({"bake", "source.obj", "destination.obj", "--size", "40x40", "--best", "-o", "padded.tga"});
        ASSERT_EQ(result.status, 0) << result.err;
        const host::Image padded = load_image(path("padded.tga"));
        ASSERT_EQ(padded.width, size);

        // Which island covers part of each pixel, from 32 x 32 points of it;
        // a sliver thinner than a thirty-second is missed, which only leaves
        // that pixel less constrained.
        int only_one = 0, both = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
                bool meets_a = false, meets_b = false;
                for (int sy = 0; sy < 32; ++sy)
                    for (int sx = 0; sx < 32; ++sx) {
                        const float px = x + (sx + 0.5f) / 32, py = y + (sy + 0.5f) / 32;
                        if (py < y0 || py > y1)
                            continue;
                        const float t = (py - y0) / (y1 - y0);
                        meets_a = meets_a || (px >= 4 && px <= c.a_bottom + t * (c.a_top - c.a_bottom));
                        meets_b = meets_b || (px <= 36 && px >= c.b_bottom + t * (c.b_top - c.b_bottom));
                    }
                const std::array<int, 4> got = bytes_at(padded, x, y);
                if (meets_a != meets_b) {
                    EXPECT_LE(largest_difference(got, meets_a ? colour_a : colour_b, 3), 2)
                        << (meets_a ? "A" : "B") << " got " << got[0] << ", " << got[1] << ", " << got[2];
                    ++only_one;
                } else if (meets_a) {
                    EXPECT_LE(std::min(largest_difference(got, colour_a, 3), largest_difference(got, colour_b, 3)), 2)
                        << "got " << got[0] << ", " << got[1] << ", " << got[2];
                    ++both;
                }
            }
        EXPECT_GT(only_one, 800);
        if (c.b_bottom - c.a_bottom < 1) {
            EXPECT_GT(both, 20);
        }
    }
}

// A 4 x 4 texture whose columns climb in steps of 80 levels, magnified onto
// a 64 x 64 output: each texel covers 16 x 16 pixels.
TEST_F(SeamlessOptionsTest, FilterBilinearBakesAMagnifiedTextureAsARampInsteadOfSteps) {
    host::Image texture{4, 4, 3, {}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                texture.pixels.push_back(static_cast<unsigned char>(10 + 80 * x));
    write_png(path("ramp.png"), texture);
    write_obj(path("source.obj"), {{unit_square(), uv_rectangle(0, 0, 1, 1)}}, "ramp.png");
    write_obj(path("destination.obj"), {{unit_square(), uv_rectangle(0, 0, 1, 1)}});

    struct Case {
        const char *name;
        std::vector<std::string> options;
        // From the first texel centre to the last: how many levels the row
        // climbs through and its largest step between neighbouring pixels.
        // Where the quad's two triangles meet, a step may split in two.
        int fewest_levels, most_levels;
        int largest_step;
    };
    const Case cases[] = {
        {"nearest texel: four steps of a whole texel", {"--texel-centers"}, 4, 5, 80},
        // A texel spans 16 pixels, so the source is upsampled 64 times (4 new
        // texels a pixel): a new level at every pixel, 5 apart.
        {"bilinear: a ramp", {"--texel-centers", "--filter", "bilinear"}, 47, 48, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"bake", "source.obj", "destination.obj", "--size", "64x64", "-o", "out.tga"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult result = ovelline(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const host::Image out = load_image(path("out.tga"));
        ASSERT_EQ(out.width, 64);
        for (int y : {0, 31, 63}) {
            SCOPED_TRACE(::testing::Message() << "row " << y);
            // Texel centres fall at pixels 8, 24, 40 and 56; outside them the
            // edge texels stand alone.
            EXPECT_EQ(pixel_at(out, 0, y)[0], 10);
            EXPECT_EQ(pixel_at(out, 63, y)[0], 250);
            std::vector<int> levels{pixel_at(out, 8, y)[0]};
            int largest = 0;
            for (int x = 9; x < 56; ++x) {
                const Rgb here = pixel_at(out, x, y);
                EXPECT_EQ(here[1], here[0]);
                const int step = here[0] - pixel_at(out, x - 1, y)[0];
                EXPECT_GE(step, 0) << "pixel " << x;
                largest = std::max(largest, step);
                if (step)
                    levels.push_back(here[0]);
            }
            EXPECT_GE(static_cast<int>(levels.size()), c.fewest_levels);
            EXPECT_LE(static_cast<int>(levels.size()), c.most_levels);
            EXPECT_NEAR(largest, c.largest_step, 1); // rounding may split 5 + 5 into 4 + 6
        }
    }
}

TEST_F(SeamlessOptionsTest, WithoutTheOptionsTheOutputIsThePlugInsByteForByte) {
    const std::string expected = read_text(examples / "cube_layout_b_baked.tga");
    const std::string source = (examples / "cube_layout_a.obj").string();
    const std::string destination = (examples / "cube_layout_b.obj").string();
    struct Case {
        std::vector<std::string> options;
        bool same_as_plugin;
    };
    const Case cases[] = {
        {{}, true}, {{"--quiet"}, true}, {{"--texel-centers"}, false}, {{"--padding", "0"}, false}, {{"--best"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options[0]);
        std::vector<std::string> arguments{"bake", source, destination, "-o", "baked.tga"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult result = ovelline(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string baked = read_text(path("baked.tga"));
        ASSERT_EQ(baked.size(), expected.size());
        EXPECT_EQ(baked.substr(0, 18), expected.substr(0, 18));
        EXPECT_EQ(baked == expected, c.same_as_plugin);
    }
}

} // namespace
} // namespace cli_test
