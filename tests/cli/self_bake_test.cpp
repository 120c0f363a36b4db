// --best on a model baked onto itself: at its texture's size nothing is
// magnified, so the bake gives the texture back, sharp edges and all; where
// the destination magnifies the source, the source is still filtered.
#include "bench/ground_truth.h"
#include "formats/model_file.h"
#include "tests/cli/cli_test_support.h"

#include <cmath>
#include <functional>
#include <map>
#include <random>

namespace cli_test {
namespace {

const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// Per pixel of a size x size bake onto the mesh's layout: 2 when the pixel
// and its eight neighbours lie wholly inside the islands, 1 when an island
// covers part of it, 0 elsewhere.
std::vector<int> island_pixels(const host::Mesh &mesh, int size) {
    const bench::Ideal ideal = bench::ideal_bake(mesh, size);
    std::vector<int> kind(ideal.covered.size(), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            if (ideal.covered[i] == 0)
                continue;
            bool interior = x > 0 && y > 0 && x + 1 < size && y + 1 < size;
            for (int dy = -1; dy <= 1 && interior; ++dy)
                for (int dx = -1; dx <= 1 && interior; ++dx)
                    interior = ideal.covered[(static_cast<std::size_t>(y) + dy) * size + x + dx] == 64;
            kind[i] = interior ? 2 : 1;
        }
    return kind;
}

// PSNR of the colour channels of a against b over the pixels include picks.
double psnr(const host::Image &a, const host::Image &b, const std::function<bool(std::size_t)> &include) {
    double squared = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.width) * a.height; ++i) {
        if (!include(i))
            continue;
        for (int k = 0; k < 3; ++k) {
            const double d = static_cast<double>(a.pixels[i * a.depth + k]) - b.pixels[i * b.depth + k];
            squared += d * d;
        }
        count += 3;
    }
    EXPECT_GT(count, 0u);
    return squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squared);
}

host::Mesh first_mesh(const fs::path &file) {
    std::vector<formats::ModelObject> objects;
    std::string error;
    EXPECT_TRUE(formats::load_model(file.string(), objects, error)) << error;
    return objects.empty() ? host::Mesh{} : objects.front().mesh;
}

// A sharp test texture: a colour grid of 8-texel cells, each cell's colour
// at random, with one-texel black lines between them and a white texel
// here and there.
host::Image sharp_grid(int size) {
    host::Image image{size, size, 3, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3)};
    std::mt19937 random(7);
    std::vector<std::array<unsigned char, 3>> cells(static_cast<std::size_t>(size / 8 + 1) * (size / 8 + 1));
    for (auto &cell : cells)
        for (unsigned char &channel : cell)
            channel = static_cast<unsigned char>(40 + random() % 216);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char *p = &image.pixels[(static_cast<std::size_t>(y) * size + x) * 3];
            const auto &cell = cells[static_cast<std::size_t>(y / 8) * (size / 8 + 1) + x / 8];
            const bool line = x % 8 == 0 || y % 8 == 0, spot = random() % 37 == 0;
            for (int k = 0; k < 3; ++k)
                p[k] = line ? 0 : spot ? 255 : cell[k];
        }
    return image;
}

class SelfBakeTest : public TemporaryFolderTest {};

// The bundled example's layout (its corners on whole texels) baked onto
// itself at its texture's size, with its own texture and with a sharp grid;
// also written with vertices of its own for every face, as a flat-shaded
// glTF holds them (the padding's islands are the layout's all the same).
TEST_F(SelfBakeTest, BestGivesBackTheTextureAtItsOwnSize) {
    write_png(path("grid.png"), sharp_grid(512));
    const std::string model = (examples / "cube_layout_a.obj").string();
    formats::ModelObject split;
    for (const host::Face &face : first_mesh(model).faces) {
        host::Face own = face;
        for (host::Corner &corner : own.corners) {
            split.mesh.vertices.push_back(first_mesh(model).vertices[static_cast<std::size_t>(corner.vertex)]);
            corner.vertex = static_cast<int>(split.mesh.vertices.size() - 1);
        }
        split.mesh.faces.push_back(own);
    }
    std::string error;
    ASSERT_TRUE(formats::save_model(path("split.obj").string(), split, error)) << error;
    // A UV sphere's layout: a grid of quads over the whole texture, 32 x 16
    // of them at 512 x 512 (16 x 32 texels each).
    std::vector<Polygon> grid;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 32; ++column) {
            const float x = static_cast<float>(column), y = static_cast<float>(row);
            const float u = x / 32, v = y / 16, du = 1.0f / 32, dv = 1.0f / 16;
            grid.push_back({{{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}},
                            {{u, v}, {u + du, v}, {u + du, v + dv}, {u, v + dv}}});
        }
    write_obj(path("whole.obj"), grid, "grid.png");
    struct Case {
        const char *name;
        std::string model;
        fs::path texture;
        std::string output;
    };
    const Case cases[] = {
        {"the bundled example's texture", model, examples / "cube_painted.png", "self.tga"},
        {"a sharp grid", model, path("grid.png"), "self.tga"},
        {"a sharp grid, written as PNG", model, path("grid.png"), "self.png"},
        {"a sharp grid, every face with vertices of its own", path("split.obj").string(), path("grid.png"), "self.tga"},
        {"a sharp grid, a layout over the whole texture", path("whole.obj").string(), path("grid.png"), "self.tga"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> kind = island_pixels(first_mesh(c.model), 512);
        const host::Image texture = load_image(c.texture);
        ASSERT_EQ(texture.width, 512);
        const CommandResult result = ovelline({"bake", "-q", c.model, "--texture", c.texture.string(), c.model,
                                               "--texture", c.texture.string(), "--best", "-o", c.output});
        ASSERT_EQ(result.status, 0) << result.err;
        const host::Image baked = load_image(path(c.output));
        ASSERT_EQ(baked.width, texture.width);
        ASSERT_EQ(baked.height, texture.height);
        const double interior = psnr(baked, texture, [&](std::size_t i) { return kind[i] == 2; });
        const double covered = psnr(baked, texture, [&](std::size_t i) { return kind[i] != 0; });
        EXPECT_GE(interior, 60) << "covered " << covered;
        EXPECT_GE(covered, 40) << "interior " << interior;
    }
}

// Two quads on a 64 x 64 sharp grid: the destination lays quad A over the
// same 16 x 16 texels at 64 x 64 (one texel a pixel) and quad B's 12 x 12
// texels over 36 x 36 pixels (magnified three times).
TEST_F(SelfBakeTest, BestFiltersWhereMagnifiedAndKeepsTheTexelsLaidOneToAPixel) {
    write_png(path("grid.png"), sharp_grid(64));
    const auto quad = [](float x) { return std::vector<Vec3>{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}}; };
    const auto square = [](float low, float high) {
        return std::vector<Vec2>{
            {low / 64, low / 64}, {high / 64, low / 64}, {high / 64, high / 64}, {low / 64, high / 64}};
    };
    write_obj(path("source.obj"), {{quad(0), square(4, 20)}, {quad(1), square(36, 48)}}, "grid.png");
    write_obj(path("destination.obj"), {{quad(0), square(4, 20)}, {quad(1), square(24, 60)}});
    const host::Image texture = load_image(path("grid.png"));
    std::map<std::string, host::Image> baked;
    for (const auto &[name, filter] : {std::pair{"filtered", "bilinear"}, std::pair{"nearest", "nearest"}}) {
        const CommandResult result = ovelline({"bake", "-q", "source.obj", "destination.obj", "--size", "64x64",
                                               "--best", "--filter", filter, "-o", std::string(name) + ".tga"});
        ASSERT_EQ(result.status, 0) << result.err;
        baked[name] = load_image(path(std::string(name) + ".tga"));
        ASSERT_EQ(baked[name].width, 64);
    }
    // Quad A, one pixel in from its edges: the texels as they are.
    const auto inside = [](std::size_t i, int low, int high) {
        const int x = static_cast<int>(i % 64), y = static_cast<int>(i / 64);
        return x >= low && x < high && y >= low && y < high;
    };
    EXPECT_GE(psnr(baked["filtered"], texture, [&](std::size_t i) { return inside(i, 5, 19); }), 60);
    // Quad B: filtered, its steps spread into ramps, where nearest texels
    // give blocks of 3 x 3 pixels.
    const auto steps = [&](const host::Image &image) {
        double squared = 0;
        for (int y = 26; y < 58; ++y)
            for (int x = 26; x < 57; ++x)
                for (int k = 0; k < 3; ++k) {
                    const double d = pixel_at(image, x + 1, y)[k] - pixel_at(image, x, y)[k];
                    squared += d * d;
                }
        return squared;
    };
    int differing = 0;
    for (int y = 26; y < 58; ++y)
        for (int x = 26; x < 58; ++x)
            differing += pixel_at(baked["filtered"], x, y) != pixel_at(baked["nearest"], x, y);
    EXPECT_GT(differing, 32 * 32 / 2);
    EXPECT_LT(steps(baked["filtered"]), 0.6 * steps(baked["nearest"]));
}

} // namespace
} // namespace cli_test
