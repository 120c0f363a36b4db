// --all-objects, end to end: objects of two files paired by name, each baked
// as its own pair would be, those on one side only listed and skipped.
#include "formats/model_file.h"
#include "tests/cli/gltf_test_model.h"

namespace cli_test {
namespace {

// Writes small models and paintings into a temporary folder, runs the bake command on them and
// checks its status, messages and files. The models are made of polygons from quad and triangle
// below, or from a lambda where a glTF file needs its squares as triangles. The paintings come
// from stripes, whose second byte is 40 * seed plus the row: 0 to 15, 40 to 55 and 80 to 95 for
// seeds 0, 1 and 2. No pixel value of one painting therefore occurs in another, and a mixed-up
// texture shows in the bytes.
host::Image stripes(int seed) {
    host::Image image{16, 16, 3, {}};
    for (int i = 0; i < 256; ++i)
        image.pixels.insert(image.pixels.end(),
                            {static_cast<unsigned char>(i * (seed + 3)), static_cast<unsigned char>(40 * seed + i / 16),
                             static_cast<unsigned char>(255 - i)});
    return image;
}

// A unit square in the plane z = 0 that starts at x. uvs must hold four entries in corner order,
// from (x, 0) by way of (x + 1, 0) round to (x, 1).
Polygon quad(float x, const std::vector<Vec2> &uvs) {
    return {{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}}, uvs};
}
Polygon triangle(float z, const std::vector<Vec2> &uvs) { return {{{0, 0, z}, {1, 0, z}, {0, 1, z}}, uvs}; }

class AllObjectsTest : public TemporaryFolderTest {};

// The two files list their objects in different orders and each has one that the other lacks, so
// pairing by position would match cube with wedge.
TEST_F(AllObjectsTest, ObjectsPairByNameAndThoseOnOneSideAreSkipped) {
    for (int seed : {0, 1, 2})
        write_png(path("paint" + std::to_string(seed) + ".png"), stripes(seed));
    const std::vector<Vec2> whole{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // right is turned by half a turn against left: the corner at (x, 0) reads (1, 1) instead of
    // (0, 0). The cube's two squares swap these halves between the files, so a plain copy of the
    // texture would not be the right bake.
    const std::vector<Vec2> left{{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}, right{{1, 1}, {0.5f, 1}, {0.5f, 0}, {1, 0}};
    write_ac(path("source.ac"), {{"cube", {quad(0, left), quad(1, right)}, "paint0.png"},
                                 {"lid", {quad(0, whole)}, "paint1.png"},
                                 {"wedge", {triangle(0, {{0, 0}, {1, 0}, {0, 1}}), quad(2, whole)}, "paint2.png"}});
    write_ac(path("destination.ac"), {{"wedge", {triangle(0, {{1, 1}, {0, 1}, {1, 0}}), quad(2, left)}, ""},
                                      {"base", {quad(0, whole)}, ""},
                                      {"cube", {quad(0, right), quad(1, left)}, ""}});

    const CommandResult result =
        ovelline({"bake", "-q", "--all-objects", "source.ac", "destination.ac", "--size", "32x32", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The whole text is compared, so the order counts too: first the object found only in the
    // source, then the destination's objects in their own order. These lines appear in spite of
    // -q.
    EXPECT_EQ(result.err,
              "ovelline: object 'lid' is only in source.ac; skipped\n"
              "ovelline: object 'wedge': baked into out_wedge.png\n"
              "ovelline: object 'base' is only in destination.ac; skipped\n"
              "ovelline: object 'cube': baked into out_cube.png\n");
    EXPECT_FALSE(fs::exists(path("out_lid.png")));
    EXPECT_FALSE(fs::exists(path("out_base.png")));
    // name is a std::string and not the list's const char *, because "source.ac#" + name would
    // otherwise add two pointers. single.png is overwritten in each round.
    for (const std::string name : {"cube", "wedge"}) {
        SCOPED_TRACE(name);
        const CommandResult single = ovelline(
            {"bake", "-q", "source.ac#" + name, "destination.ac#" + name, "--size", "32x32", "-o", "single.png"});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_TRUE(load_image(path("out_" + name + ".png")).pixels == load_image(path("single.png")).pixels);
    }
    // Were the object names ignored in both kinds of run, the loop above would still find equal
    // files; two different results rule that out.
    EXPECT_FALSE(load_image(path("out_cube.png")).pixels == load_image(path("out_wedge.png")).pixels);
}

TEST_F(AllObjectsTest, AFailedObjectIsReportedAndTheOthersStillBake) {
    write_png(path("paint.png"), stripes(0));
    const std::vector<Vec2> whole{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // missing.png is never written, so b has a partner but no painting to read. That one failure
    // makes the whole run end with 2, though a is baked.
    write_ac(path("source.ac"), {{"a", {quad(0, whole)}, "paint.png"}, {"b", {quad(0, whole)}, "missing.png"}});
    write_ac(path("destination.ac"), {{"a", {quad(0, whole)}, ""}, {"b", {quad(0, whole)}, ""}});
    const CommandResult result =
        ovelline({"bake", "-q", "--all-objects", "source.ac", "destination.ac", "--size", "8x8", "-o", "out.tga"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("ovelline: object 'a': baked into out_a.tga\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ovelline: object 'b': not baked (missing.png:"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(path("out_a.tga")));
}

TEST_F(AllObjectsTest, OneSavedGlbHoldsEveryObjectsTextures) {
    write_png(path("left.png"), stripes(0));
    write_png(path("right.png"), stripes(1));
    // turned moves each corner on by one, a quarter turn: the first corner reads (1, 0), which
    // whole gives to the second.
    const std::vector<Vec2> whole{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, turned{{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    auto square = [](float x, const std::vector<Vec2> &uv) {
        const Vec3 a{x, 0, 0}, b{x + 1, 0, 0}, c{x + 1, 1, 0}, d{x, 1, 0};
        return std::vector<Polygon>{{{a, b, c}, {uv[0], uv[1], uv[2]}}, {{a, c, d}, {uv[0], uv[2], uv[3]}}};
    };
    const std::vector<Polygon> triangle{{{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 0}, {1, 0}, {0, 1}}}};
    const nlohmann::json textured =
        nlohmann::json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
                               {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}}});
    write_gltf(
        path("source.gltf"),
        {{"left", square(0, whole), {}, 0}, {"right", square(2, whole), {}, 1}, {"only_source", triangle, {}, 0}},
        textured, {{{"source", 0}}, {{"source", 1}}}, {{{"uri", "left.png"}}, {{"uri", "right.png"}}});
    // One material for every destination mesh: the baked ones get copies of it.
    const nlohmann::json plain = nlohmann::json::array(
        {{{"name", "shared"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1.0, 1.0}}}}}});
    write_gltf(path("destination.gltf"),
               {{"right", square(2, turned), {}, 0}, {"extra", triangle, {}, 0}, {"left", square(0, turned), {}, 0}},
               plain, nlohmann::json::array(), nlohmann::json::array());

    const CommandResult result = ovelline({"bake", "-q", "--all-objects", "source.gltf", "destination.gltf", "--size",
                                           "16x16", "-o", "out.png", "--save", "out.glb"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("ovelline: 2 objects' textures saved in out.glb\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(path("out_left.glb")));

    std::vector<formats::ModelObject> saved;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("out.glb").string(), saved, error)) << error;
    ASSERT_EQ(saved.size(), 3u);
    for (const formats::ModelObject &object : saved) {
        SCOPED_TRACE(object.mesh.name);
        // extra shares its material with the two baked meshes, so a texture put into that material
        // instead of into a copy would turn up here.
        if (object.mesh.name == "extra") {
            EXPECT_FALSE(object.embedded_texture.has_value());
            EXPECT_TRUE(object.textures.empty());
        } else {
            ASSERT_TRUE(object.embedded_texture.has_value());
            EXPECT_TRUE(object.embedded_texture->pixels == load_image(path("out_" + object.mesh.name + ".png")).pixels);
        }
    }
    EXPECT_FALSE(load_image(path("out_left.png")).pixels == load_image(path("out_right.png")).pixels);
}

// The file exists and does hold an object a, so the error comes from using #a together with
// --all-objects.
TEST_F(AllObjectsTest, NamedObjectsAreAUsageError) {
    write_ac(path("one.ac"), {{"a", {quad(0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})}, ""}});
    const CommandResult result = ovelline({"bake", "--all-objects", "one.ac#a", "one.ac", "-o", "out.tga"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--all-objects takes one source file and one destination file"), std::string::npos)
        << result.err;
}

} // namespace
} // namespace cli_test
