// glTF's KHR_texture_transform on a source's texture, end to end: offset and
// scale bake as the same texture with the transform applied to the texture
// coordinates by hand; a rotation is refused naming the file.
#include "tests/cli/gltf_test_model.h"

namespace cli_test {
namespace {

// A picture whose every texel differs from its neighbours.
host::Image painting(int size) {
    // The size must be at least 2, because the ramps divide by size - 1. With size 32, x = 1 gives
    // 1 * 255 / 31 = 8 and x = 31 gives 255, so red and green both run over the full byte range.
    host::Image image{size, size, 3, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.pixels.insert(image.pixels.end(), {static_cast<unsigned char>(x * 255 / (size - 1)),
                                                     static_cast<unsigned char>(y * 255 / (size - 1)),
                                                     static_cast<unsigned char>((x * 37 + y * 91) % 256)});
    return image;
}

// Two triangles of a unit square with the texture coordinates of uv(corner).
std::vector<Polygon> square(const std::function<Vec2(float, float)> &uv) {
    // The corners run anticlockwise seen from +z, and both triangles share the diagonal from a to
    // c. uv is called anew for each triangle's corner, so it must give the same answer each time
    // or the shared corners would come apart.
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    return {{{a, b, c}, {uv(0, 0), uv(1, 0), uv(1, 1)}}, {{a, c, d}, {uv(0, 0), uv(1, 1), uv(0, 1)}}};
}

// The texture info goes in unchecked, so a test can pass a malformed extension. The array holds
// one material, which is why the error messages below speak of material 0.
nlohmann::json material_with(const nlohmann::json &texture_info) {
    return nlohmann::json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", texture_info}}}}});
}

class TextureTransformTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("painting.png"), painting(32));
        // The destination's layout is the identity, so what a bake picks from the painting is
        // decided by the source's coordinates and its texture info alone.
        write_obj(path("destination.obj"), square([](float u, float v) { return Vec2{u, v}; }));
    }
    // The sources share one picture, one material shape and the named extension, even when their
    // info does not use it. Two of them can therefore differ only in their coordinates and their
    // info.
    void write_source(const std::string &name, const std::vector<Polygon> &triangles, const nlohmann::json &info) {
        write_gltf(path(name), {{"square", triangles, {}, 0}}, material_with(info), {{{"source", 0}}},
                   {{{"uri", "painting.png"}}}, {"KHR_texture_transform"});
    }
    std::string bake(const std::string &source, const std::string &output) {
        const CommandResult result =
            ovelline({"bake", "-q", source, "destination.obj", "--size", "64x64", "-o", output});
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a failed bake the file is still read, so callers must not take equal
        // results alone as success.
        EXPECT_EQ(result.status, 0) << result.err;
        return read_text(path(output));
    }
};

TEST_F(TextureTransformTest, OffsetAndScaleBakeAsCoordinatesTransformedByHand) {
    // glTF's (u, v) with v running down: offset + scale * (u, v). The values
    // are exact in binary, so both ways give the same floats.
    const float offset_u = 0.25f, offset_v = 0.0625f, scale_u = 0.5f, scale_v = 0.75f;
    const auto identity = [](float u, float v) { return Vec2{u, v}; };
    const auto by_hand = [&](float u, float v) {
        // Polygons hold v running up, so it is flipped, transformed and flipped back. Corner (1,
        // 0) becomes u = 0.25 + 0.5 = 0.75 and v = 1 - (0.0625 + 0.75) = 0.1875; v = 1 becomes
        // 0.9375. The results stay inside the unit square, so wrapping plays no part.
        const float gltf_v = 1.0f - v;
        return Vec2{offset_u + scale_u * u, 1.0f - (offset_v + scale_v * gltf_v)};
    };
    const nlohmann::json transformed = {
        {"index", 0},
        {"extensions", {{"KHR_texture_transform", {{"offset", {offset_u, offset_v}}, {"scale", {scale_u, scale_v}}}}}}};
    write_source("transformed.gltf", square(identity), transformed);
    write_source("by_hand.gltf", square(by_hand), {{"index", 0}});
    write_source("plain.gltf", square(identity), {{"index", 0}});

    const std::string expected = bake("by_hand.gltf", "by_hand.tga");
    // Without this, two bakes that both came back empty would compare equal and pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(bake("transformed.gltf", "transformed.tga") == expected);
    // The control: were the transform ignored, the transformed source would bake like this plain
    // one.
    EXPECT_FALSE(bake("plain.gltf", "plain.tga") == expected);
}

TEST_F(TextureTransformTest, RotationIsRefusedNamingTheFile) {
    const auto identity = [](float u, float v) { return Vec2{u, v}; };
    write_source("turned.gltf", square(identity),
                 {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"rotation", 1.5707963}}}}}});
    const CommandResult result = ovelline({"bake", "-q", "turned.gltf", "destination.obj", "-o", "out.tga"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("turned.gltf: material 0's baseColorTexture is turned by KHR_texture_transform"),
              std::string::npos)
        << result.err;
    // A refusal must leave no output behind, not merely report an error.
    EXPECT_FALSE(fs::exists(path("out.tga")));
}

// A texCoord that is no coordinate set is refused naming the file and the
// value as written, whatever its size (1e30 once became set -2147483648).
TEST_F(TextureTransformTest, TexCoordsThatAreNoCoordinateSetAreRefused) {
    const auto identity = [](float u, float v) { return Vec2{u, v}; };
    const std::string where = "material 0's baseColorTexture: KHR_texture_transform's texCoord ";
    // The first case checks the message with its range; the others stop at the words before it. 16
    // is the smallest whole number past the allowed 0 to 15, while 1.5 lies inside the range but
    // is not whole.
    const struct {
        const char *name;
        nlohmann::json info;
        std::string message;
    } cases[] = {
        {"1e30 in the transform",
         {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"texCoord", 1e30}}}}}},
         where + "1e+30 is no texture coordinate set (a whole number from 0 to 15)"},
        {"-1e30 in the transform",
         {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"texCoord", -1e30}}}}}},
         where + "-1e+30 is no texture coordinate set"},
        {"a fraction in the transform",
         {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"texCoord", 1.5}}}}}},
         where + "1.5 is no texture coordinate set"},
        {"16 in the transform",
         {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"texCoord", 16}}}}}},
         where + "16 is no texture coordinate set"},
        {"text in the transform",
         {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"texCoord", "one"}}}}}},
         where + "not a number is no texture coordinate set"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass overwrites bad.gltf. out.tga is never cleared between passes, so one wrongly
        // accepted case would make the later ones fail their last check too.
        write_source("bad.gltf", square(identity), c.info);
        const CommandResult result = ovelline({"bake", "-q", "bad.gltf", "destination.obj", "-o", "out.tga"});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("bad.gltf: " + c.message), std::string::npos) << result.err;
        // The value must be judged before it is narrowed to an int, or the message would show the
        // converted number instead of the one in the file.
        EXPECT_EQ(result.err.find("-2147483648"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("out.tga")));
    }
}

} // namespace
} // namespace cli_test
