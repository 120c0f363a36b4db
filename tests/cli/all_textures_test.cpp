// --all-textures, end to end on .obj/.mtl: every map the sources' materials
// have is baked into its own file, each equal to a bake of that map alone,
// sized by the destination's map of that channel or else by its base colour.
#include "formats/model_file.h"
#include "tests/cli/gltf_test_model.h"

#include <algorithm>
#include <tuple>

namespace cli_test {
namespace {

// Runs the command on a small cube scene that the fixture writes afresh before each test, and
// reads back the files it leaves and the text it prints. Expected pixels come from a second run
// that bakes a single map, not from stored pictures, so the tests show that the two ways agree,
// not that the painting itself is right. A test that needs other materials rewrites the .mtl files
// after SetUp and before its first run.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// The example's painting with its colours mixed by a channel-specific rule,
// so that each map differs from the others everywhere.
host::Image variant(int seed, int depth = 3) {
    // The painting needs at least 3 bytes a pixel, since the mixing rule below reads bytes 0 to 2
    // of each; its own depth serves only as the stride.
    const host::Image painting = load_image(examples / "cube_painted.png");
    host::Image image{painting.width, painting.height, depth, {}};
    for (int i = 0; i < painting.width * painting.height; ++i) {
        const unsigned char *p = &painting.pixels[static_cast<std::size_t>(i) * painting.depth];
        // The cast keeps the sum modulo 256: with seed 1, c 0 and p[1] = 200 it is 200 * 2 + 31 =
        // 431, stored as 175. For a fourth byte the index wraps round to a colour again, so with
        // seed 2 the alpha is p[2] * 3 + 65 and varies over the image.
        for (int c = 0; c < depth; ++c)
            image.pixels.push_back(static_cast<unsigned char>(p[(c + seed) % 3] * (seed + 1) + 31 * seed + c));
    }
    return image;
}

// A uniform grey image of 3 bytes a pixel. The tests tell these images apart by their sizes alone,
// so each use picks a different one.
host::Image blank(int width, int height) {
    return {width, height, 3, std::vector<unsigned char>(width * height * 3, 0x80)};
}

// The two materials overlap only in part, which gives each rule a case: diffuse and emissive are
// on both sides, specular and normal only in the source, bump only in the destination.
class AllTexturesTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        // An .obj names its .mtl inside itself, and copying it under a new name leaves that
        // reference alone. The materials are therefore written as cube_layout_a.mtl and
        // cube_layout_b.mtl, not as source.mtl and destination.mtl.
        fs::copy_file(examples / "cube_layout_a.obj", path("source.obj"));
        fs::copy_file(examples / "cube_layout_b.obj", path("destination.obj"));
        write_png(path("diffuse.png"), variant(0));
        write_png(path("specular.png"), variant(1));
        // The one source map with 4 bytes a pixel, so that a test can see whether an output's
        // depth follows its own map.
        write_png(path("emission.png"), variant(2, 4));
        write_png(path("normal.png"), variant(3));
        write_text(path("cube_layout_a.mtl"),
                   "newmtl cube\nKd 1 1 1\nmap_Kd diffuse.png\nmap_Ks specular.png\n"
                   "map_Ke emission.png\nnorm normal.png\n");
        // The destination's own maps set the size of each output.
        write_png(path("old_diffuse.png"), blank(64, 32));
        // Neither side matches the diffuse map's 64 x 32, so an emissive output sized by the wrong
        // map shows at once.
        write_png(path("old_emission.png"), blank(48, 48));
        write_png(path("old_bump.png"), blank(16, 16));
        write_text(path("cube_layout_b.mtl"),
                   "newmtl cube\nKd 1 1 1\nmap_Kd old_diffuse.png\n"
                   "map_Ke old_emission.png\nbump old_bump.png\n");
    }
};

TEST_F(AllTexturesTest, EachSourceMapEqualsItsOwnSingleBake) {
    // No -q here, because the progress lines are checked below. The name after -o is only a
    // pattern: the channel goes in before the extension, as in out_diffuse.png.
    const CommandResult result = ovelline({"bake", "source.obj", "destination.obj", "--all-textures", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // A map that only the destination has is reported and skipped, and the status stays 0 as long
    // as other channels remain to bake.
    EXPECT_NE(result.err.find("destination.obj: its bump texture is left out: source.obj has none"), std::string::npos)
        << result.err;
    // The destination's maps first, in its material's order, then the
    // source's that the destination has none of.
    std::size_t last_line = 0;
    for (const char *line : {"diffuse baked into out_diffuse.png", "emissive baked into out_emissive.png",
                             "specular baked into out_specular.png", "normal baked into out_normal.png"}) {
        const std::size_t at = result.err.find(line);
        // This has to stop the test: npos is the greatest size_t and would pass the order check on
        // the next line.
        ASSERT_NE(at, std::string::npos) << line << '\n' << result.err;
        EXPECT_GT(at, last_line) << line;
        last_line = at;
    }
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_FALSE(fs::exists(path("out_bump.png"))); // the source has no bump map

    // One row per output: the two maps that a single bake must be given to reproduce it, then the
    // size and depth expected of it.
    struct Channel {
        const char *output, *source_texture, *destination_texture;
        int width, height, depth;
    };
    // A channel the destination has no map of takes its base colour's size.
    for (const Channel &channel : {Channel{"out_diffuse.png", "diffuse.png", "old_diffuse.png", 64, 32, 3},
                                   Channel{"out_emissive.png", "emission.png", "old_emission.png", 48, 48, 4},
                                   Channel{"out_specular.png", "specular.png", "old_diffuse.png", 64, 32, 3},
                                   Channel{"out_normal.png", "normal.png", "old_diffuse.png", 64, 32, 3}}) {
        SCOPED_TRACE(channel.output);
        // Each --texture belongs to the model named just before it. The destination's one decides
        // the size here, which is why the specular and normal rows pass old_diffuse.png.
        // single.png is overwritten in each round.
        const CommandResult single =
            ovelline({"bake", "-q", "source.obj", "--texture", channel.source_texture, "destination.obj", "--texture",
                      channel.destination_texture, "-o", "single.png"});
        ASSERT_EQ(single.status, 0) << single.err;
        const host::Image expected = load_image(path("single.png"));
        const host::Image baked = load_image(path(channel.output));
        EXPECT_EQ(baked.width, channel.width);
        EXPECT_EQ(baked.height, channel.height);
        EXPECT_EQ(baked.depth, channel.depth);
        // The pixel vector carries no shape, 64 x 32 and 32 x 64 being equally long, so the sizes
        // are compared separately above.
        EXPECT_TRUE(baked.pixels == expected.pixels);
    }
    // Agreement with the single bakes would mean little if all maps gave the same picture. The
    // diffuse and specular outputs are both 64 * 32 * 3 = 6144 bytes long, so those two can differ
    // only in content.
    EXPECT_FALSE(load_image(path("out_diffuse.png")).pixels == load_image(path("out_emissive.png")).pixels);
    EXPECT_FALSE(load_image(path("out_diffuse.png")).pixels == load_image(path("out_specular.png")).pixels);
}

// A destination without a texture of its own: every channel new to it is
// 512 x 512, as a plain bake's output.
TEST_F(AllTexturesTest, ADestinationWithoutTexturesGetsEverySourceMapAtThePlainSize) {
    // Replaces the fixture's material with one that names no map, so neither a map of the same
    // channel nor a base colour is there to give a size.
    write_text(path("cube_layout_b.mtl"), "newmtl cube\nKd 1 1 1\n");
    const CommandResult result =
        ovelline({"bake", "-q", "source.obj", "destination.obj", "--all-textures", "-o", "out.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char *output : {"out_diffuse.tga", "out_specular.tga", "out_emissive.tga", "out_normal.tga"}) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(fs::exists(path(output)));
        EXPECT_EQ(load_image(path(output)).width, 512);
        EXPECT_EQ(load_image(path(output)).height, 512);
    }
}

// Options that shape every bake apply to each channel as to a single bake.
TEST_F(AllTexturesTest, SizePaddingAndFilterApplyToEveryChannel) {
    // Each set needs at least two entries, as the trace below reads the first two. The set without
    // --size leaves the outputs at the sizes of the destination's maps, 64 x 32 and 48 x 48.
    const std::vector<std::vector<std::string>> option_sets = {
        {"--size", "40x24", "--padding", "3"},
        {"--filter", "bilinear"},
        {"--best", "--size", "40x24"},
    };
    for (const std::vector<std::string> &options : option_sets) {
        SCOPED_TRACE(options.front() + " " + options[1]);
        std::vector<std::string> all = {"bake", "-q", "source.obj", "destination.obj", "--all-textures"};
        all.insert(all.end(), options.begin(), options.end());
        all.insert(all.end(), {"-o", "out.tga"});
        const CommandResult result = ovelline(all);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const auto &[output, texture, own] :
             {std::tuple{"out_diffuse.tga", "diffuse.png", "old_diffuse.png"},
              std::tuple{"out_emissive.tga", "emission.png", "old_emission.png"}}) {
            SCOPED_TRACE(output);
            std::vector<std::string> single = {"bake",      "-q", "source.obj", "--texture", texture, "destination.obj",
                                               "--texture", own};
            single.insert(single.end(), options.begin(), options.end());
            single.insert(single.end(), {"-o", "single.tga"});
            const CommandResult alone = ovelline(single);
            ASSERT_EQ(alone.status, 0) << alone.err;
            // Compares the whole files and not just the decoded pixels, so the header with its
            // size and depth must agree too.
            EXPECT_TRUE(read_text(path(output)) == read_text(path("single.tga")));
        }
    }
    // After all the runs above, no file whose name starts with a dot, as a temporary one's does,
    // may remain in the folder.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.')
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty());
}

// The given pair replaces the diffuse maps on both sides. The emissive row then shows that the
// other channels still use the maps their materials name.
TEST_F(AllTexturesTest, TextureOptionStandsInForTheDiffuseMapOnly) {
    write_png(path("other_size.png"), blank(20, 12));
    const CommandResult result = ovelline({"bake", "-q", "source.obj", "--texture", "normal.png", "destination.obj",
                                           "--texture", "other_size.png", "--all-textures", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // 20 is the width of other_size.png; the map named in the destination's material would have
    // given 64.
    EXPECT_EQ(load_image(path("out_diffuse.png")).width, 20);
    for (const auto &[output, texture, destination] :
         {std::tuple{"out_diffuse.png", "normal.png", "other_size.png"},
          std::tuple{"out_emissive.png", "emission.png", "old_emission.png"}}) {
        SCOPED_TRACE(output);
        const CommandResult single = ovelline({"bake", "-q", "source.obj", "--texture", texture, "destination.obj",
                                               "--texture", destination, "-o", "single.png"});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_TRUE(load_image(path(output)).pixels == load_image(path("single.png")).pixels);
    }
}

// The maps go into a subfolder while the model is saved beside it, so the .mtl has to name them
// with the maps/ part for the saved model to find them.
TEST_F(AllTexturesTest, SavedObjNamesEveryBakedMapInItsMtl) {
    fs::create_directory(path("maps"));
    const CommandResult result = ovelline(
        {"bake", "-q", "source.obj", "destination.obj", "--all-textures", "--save", "saved.obj", "-o", "maps/out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string mtl = read_text(path("saved.mtl"));
    // The newline in the searched text pins the end of the line, so a longer file name or trailing
    // text would not match.
    EXPECT_NE(mtl.find("map_Kd maps/out_diffuse.png\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("map_Ke maps/out_emissive.png\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("map_Ks maps/out_specular.png\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("norm maps/out_normal.png\n"), std::string::npos) << mtl;
    std::vector<formats::ModelObject> saved;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("saved.obj").string(), saved, error)) << error;
    // Must hold before the entries are indexed. They come back as specular, normal, emissive after
    // the first one, which is not the order in which the bake reports its channels.
    ASSERT_EQ(saved[0].textures.size(), 4u);
    EXPECT_EQ(saved[0].textures[1].channel, "specular");
    EXPECT_EQ(saved[0].textures[2].channel, "normal");
    EXPECT_EQ(saved[0].textures[3].channel, "emissive");
}

TEST_F(AllTexturesTest, AnObjDiffuseMapBakesIntoAGltfBaseColour) {
    // The destination as glTF: the cube's faces in layout B as triangles, one base colour texture.
    std::vector<formats::ModelObject> cube;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("destination.obj").string(), cube, error)) << error;
    std::vector<Polygon> triangles;
    // Splits each face into a fan around its first corner: a quad gives corners 0 1 2 and 0 2 3,
    // and n corners give n - 2 triangles. Writing the bound as k + 1 < size() also keeps a face
    // without corners from wrapping below zero.
    for (const host::Face &face : cube[0].mesh.faces)
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            Polygon triangle;
            for (std::size_t c : {std::size_t{0}, k, k + 1}) {
                triangle.positions.push_back(cube[0].mesh.vertices[face.corners[c].vertex]);
                triangle.uvs.push_back({face.corners[c].tx, face.corners[c].ty});
            }
            triangles.push_back(triangle);
        }
    // The indices form a chain: the material's base colour is texture 0, whose source is image 0,
    // which is old_diffuse.png.
    write_gltf(path("destination.gltf"), {{"cube", triangles, {}, 0}},
               nlohmann::json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}),
               {{{"source", 0}}}, {{{"uri", "old_diffuse.png"}}});

    const CommandResult result =
        ovelline({"bake", "-q", "source.obj", "destination.gltf", "--all-textures", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Only the source is given a --texture; the destination's size comes from the image its own
    // glTF material names, as in the run above.
    const CommandResult single =
        ovelline({"bake", "-q", "source.obj", "--texture", "diffuse.png", "destination.gltf", "-o", "single.png"});
    ASSERT_EQ(single.status, 0) << single.err;
    // The output is named after the destination's channel, basecolor, although the map that fills
    // it is the source's diffuse one.
    EXPECT_TRUE(load_image(path("out_basecolor.png")).pixels == load_image(path("single.png")).pixels);
    EXPECT_EQ(load_image(path("out_basecolor.png")).width, 64);
}

TEST_F(AllTexturesTest, AnAcObjectsTextureIsItsDiffuseMap) {
    fs::copy_file(examples / "cube_layout_a.ac", path("source.ac"));
    // Copied under its own name, since the copied .ac still refers to its texture by the name it
    // had among the examples.
    fs::copy_file(examples / "cube_painted.png", path("cube_painted.png"));
    const CommandResult result =
        ovelline({"bake", "-q", "source.ac", "destination.obj", "--all-textures", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Expected even with -q, which silences the progress lines but not the word that a channel was
    // left out.
    EXPECT_NE(result.err.find("destination.obj: its emissive texture is left out: source.ac has none"),
              std::string::npos)
        << result.err;
    const CommandResult single = ovelline({"bake", "-q", "source.ac", "destination.obj", "-o", "single.png"});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_TRUE(load_image(path("out_diffuse.png")).pixels == load_image(path("single.png")).pixels);
}

TEST_F(AllTexturesTest, EveryChannelStartsFromTheDestinationAsLoaded) {
    // The destination names no map: every source map is baked, each into an
    // output sized by --size, 4 bytes only where that map has alpha, however
    // the channel before came out.
    write_text(path("cube_layout_a.mtl"), "newmtl cube\nKd 1 1 1\nmap_Kd emission.png\nmap_Ks specular.png\n");
    write_text(path("cube_layout_b.mtl"), "newmtl cube\nKd 1 1 1\n");
    const CommandResult result =
        ovelline({"bake", "-q", "source.obj", "destination.obj", "--all-textures", "--size", "24x24", "-o", "out.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The diffuse map is now emission.png with its 4 bytes a pixel. Were the specular bake to
    // start from that result instead of the destination as loaded, its depth on the next line
    // would be 4 as well.
    EXPECT_EQ(load_image(path("out_diffuse.tga")).depth, 4);
    EXPECT_EQ(load_image(path("out_specular.tga")).depth, 3);
    EXPECT_EQ(load_image(path("out_specular.tga")).width, 24);
}

TEST_F(AllTexturesTest, NoChannelOfEverySourceIsAUsageError) {
    // The source names no map; the destination's bump map has nothing to come from.
    write_text(path("cube_layout_a.mtl"), "newmtl cube\nKd 1 1 1\n");
    write_text(path("cube_layout_b.mtl"), "newmtl cube\nKd 1 1 1\nbump old_bump.png\n");
    const CommandResult result =
        ovelline({"bake", "-q", "source.obj", "destination.obj", "--all-textures", "-o", "out.png"});
    // The skipped bump map alone is no error, as the first test shows with status 0; here it
    // leaves no channel at all to bake, and that is what makes the status 2.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("destination.obj: its bump texture is left out: source.obj has none"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("--all-textures: no channel has a texture in every source's material (source.obj has "
                              "none)"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(path("out_bump.png")));
}

} // namespace
} // namespace cli_test
