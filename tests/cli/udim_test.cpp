// --udim, end to end: a destination laid out over three UDIM tiles gets one
// output per tile, each the bake of that tile's faces moved into the unit
// square; a face that straddles two tiles is reported and left out.
#include "tests/cli/cli_test_support.h"

#include <algorithm>
#include <functional>

namespace cli_test {
namespace {

// Eight columns for each of the five source quads. Red stays at or below 234 and green at or below
// 210, so no painted texel is pure white.
host::Image painting() {
    host::Image image{40, 8, 3, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            image.pixels.insert(image.pixels.end(),
                                {static_cast<unsigned char>(x * 6), static_cast<unsigned char>(y * 30),
                                 static_cast<unsigned char>((x * 7 + y * 50) % 256)});
    return image;
}

using Layout = std::function<Vec2(int quad, float a, float b)>;

// Quad k is the unit square at x = 2k; corner (a, b) gets layout(k, a, b).
Polygon quad(int k, const Layout &layout) {
    Polygon polygon;
    // The first pair is spelled out so that the list's type can be deduced; the bare braces after
    // it take that type. The corners go round the square in order.
    for (const auto &[a, b] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) {
        polygon.positions.push_back({2.0f * k + a, b, 0});
        polygon.uvs.push_back(layout(k, a, b));
    }
    return polygon;
}

// The order of which becomes the order of the faces in the file, which the face number in the
// straddling message depends on.
std::vector<Polygon> quads(const std::vector<int> &which, const Layout &layout) {
    std::vector<Polygon> out;
    for (int k : which)
        out.push_back(quad(k, layout));
    return out;
}

// Quad k keeps to the k-th fifth of the width with a margin on each side: quad 1 spans u 0.22 to
// 0.38.
const Layout source_layout = [](int k, float a, float b) { return Vec2{(k + 0.1f + 0.8f * a) / 5, 0.1f + 0.8f * b}; };
// Quads 0 and 3 in tile 1001, 1 turned in 1002, 2 in 1011, 4 across 1001 and 1002.
const Layout destination_layout = [](int k, float a, float b) {
    switch (k) {
    case 0:
        return Vec2{0.1f + 0.35f * a, 0.1f + 0.8f * b};
    case 1:
        // Corner (0, 0) lands on (1.1, 0.9) and corner (1, 0) on (1.1, 0.1), a quarter turn.
        return Vec2{1.1f + 0.8f * b, 0.1f + 0.8f * (1 - a)};
    case 2:
        return Vec2{0.2f + 0.6f * a, 1.2f + 0.6f * b};
    case 3:
        return Vec2{0.55f + 0.35f * a, 0.1f + 0.8f * b};
    default:
        // u runs from 0.8 to 1.3 and so crosses the tile border at 1, while v stays within 0.2 to
        // 0.5.
        return Vec2{0.8f + 0.5f * a, 0.2f + 0.3f * b};
    }
};

class UdimTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("painting.png"), painting());
        write_obj(path("source.obj"), quads({0, 1, 2, 3, 4}, source_layout), "painting.png");
        write_obj(path("destination.obj"), quads({0, 1, 2, 3, 4}, destination_layout));
    }
};

TEST_F(UdimTest, EachTileEqualsTheBakeOfItsFacesMovedIntoTheUnitSquare) {
    // Runs without -q because the messages on the error stream are checked below.
    const CommandResult result = ovelline(
        {"bake", "source.obj", "destination.obj", "--udim", "--size", "32x32", "-o", "out.png", "--save", "saved.obj"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Faces are numbered from 1 here, so quad 4, the fifth one written, is face 5.
    EXPECT_NE(result.err.find("destination.obj: 1 faces straddle two UDIM tiles and are left out (faces 5)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(read_text(path("saved.mtl")).find("map_Kd out.<UDIM>.png\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out.png")));

    // The shift is the tile's column and row, subtracted from its coordinates: for 1002, quad 1's
    // u of 1.1 to 1.9 becomes 0.1 to 0.9.
    struct Tile {
        const char *number;
        std::vector<int> quads;
        float shift_u, shift_v;
    };
    for (const Tile &tile : {Tile{"1001", {0, 3}, 0, 0}, Tile{"1002", {1}, 1, 0}, Tile{"1011", {2}, 0, 1}}) {
        SCOPED_TRACE(tile.number);
        const Layout moved = [&](int k, float a, float b) {
            const Vec2 uv = destination_layout(k, a, b);
            return Vec2{uv[0] - tile.shift_u, uv[1] - tile.shift_v};
        };
        // The quads keep their numbers, and with them their place in space and in the painting;
        // just the other tiles' quads are missing. Both files are overwritten for each tile.
        write_obj(path("tile_source.obj"), quads(tile.quads, source_layout), "painting.png");
        write_obj(path("tile_destination.obj"), quads(tile.quads, moved));
        const CommandResult single =
            ovelline({"bake", "-q", "tile_source.obj", "tile_destination.obj", "--size", "32x32", "-o", "tile.png"});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_NE(result.err.find(std::string("tile ") + tile.number + " baked into out." + tile.number + ".png"),
                  std::string::npos)
            << result.err;
        const host::Image expected = load_image(path("tile.png"));
        EXPECT_TRUE(load_image(path(std::string("out.") + tile.number + ".png")).pixels == expected.pixels);
        // Two blank white images would be equal too, so more than 100 bytes must differ from 255.
        EXPECT_GT(std::count_if(expected.pixels.begin(), expected.pixels.end(), [](int v) { return v != 255; }), 100);
    }
    // Exactly three files may start with "out.", so the straddling face must not bring about a
    // tile of its own.
    std::vector<std::string> outputs;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("out.", 0) == 0)
            outputs.push_back(entry.path().filename().string());
    EXPECT_EQ(outputs.size(), 3u);
}

TEST_F(UdimTest, SavingAFormatWithoutUdimNamesIsAUsageError) {
    const CommandResult result =
        ovelline({"bake", "source.obj", "destination.obj", "--udim", "-o", "out.png", "--save", "saved.ac"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("only an .obj's .mtl names UDIM tiles"), std::string::npos) << result.err;
}

} // namespace
} // namespace cli_test
