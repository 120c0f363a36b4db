// A glTF material of five textures baked with --all-textures and saved as a
// .glb, end to end: each channel equals a bake of that texture alone, and
// the saved model holds them all, with every other parameter, the nodes and
// the texture coordinates as the destination's file had them; v points down
// the image in the saved file as it does in the one read.
#include "formats/model_file.h"
#include "tests/cli/gltf_test_model.h"

// A PNG decoder of its own, apart from the one our reader uses.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace cli_test {
namespace {

using Layout = std::function<Vec2(int i, int j, float a, float b)>;

// A 2 x 2 grid of unit quads (i, j) in the plane z = 0, two triangles each;
// layout gives each corner (a, b) of quad (i, j) its texture coordinates.
std::vector<Polygon> grid(const Layout &layout) {
    // Quad (i, j) yields triangles 2 * (2 * j + i) and the one after it, so quad (1, 0) gives 2
    // and 3, eight in all. Source and destination are both built here, so they have the same
    // positions and corner order and differ only in layout.
    std::vector<Polygon> triangles;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            auto corner = [&](float a, float b) { return Vec3{i + a, j + b, 0.0f}; };
            triangles.push_back({{corner(0, 0), corner(1, 0), corner(1, 1)},
                                 {layout(i, j, 0, 0), layout(i, j, 1, 0), layout(i, j, 1, 1)}});
            triangles.push_back({{corner(0, 0), corner(1, 1), corner(0, 1)},
                                 {layout(i, j, 0, 0), layout(i, j, 1, 1), layout(i, j, 0, 1)}});
        }
    return triangles;
}

// One entry per triangle corner: corner k of triangle t lands at 3 * t + k. A second coordinate
// set must be made from a grid with the same order, or it would belong to other corners.
std::vector<Vec2> texcoords_of(const std::vector<Polygon> &triangles) {
    std::vector<Vec2> uvs;
    for (const Polygon &triangle : triangles)
        uvs.insert(uvs.end(), triangle.uvs.begin(), triangle.uvs.end());
    return uvs;
}

// The four quads fill the unit square without gaps: corner (1, 1) of quad (1, 0) gets (1, 0.5).
const Layout source_layout = [](int i, int j, float a, float b) { return Vec2{(i + a) / 2, (j + b) / 2}; };
// The source's second set, mirrored in u so that a channel looked up through the wrong set gives
// another picture.
const Layout source_mirrored = [](int i, int j, float a, float b) { return Vec2{1 - (i + a) / 2, (j + b) / 2}; };
// The quads swapped left for right, each turned a quarter, with gaps between.
const Layout destination_layout = [](int i, int j, float a, float b) {
    // Quad (0, 0) covers u from 0.525 to 0.975 and v from 0.025 to 0.475. u follows b and v falls
    // as a grows, which makes the quarter turn; corner (0, 0) lands at (0.525, 0.475).
    return Vec2{((1 - i) + 0.05f + 0.9f * b) / 2, (j + 0.05f + 0.9f * (1 - a)) / 2};
};
// The destination's second set, upside down and without gaps, unlike its first set in every quad.
const Layout destination_flipped = [](int i, int j, float a, float b) { return Vec2{(i + a) / 2, 1 - (j + b) / 2}; };

// Seed 0 changes slowly and differently in x and y, so that a look-up
// through a layout read upside down shows; the others just differ.
host::Image pattern(int seed, int depth) {
    // Rows are stored bottom first. depth may be at most 4, the length of the table of smooth
    // values below.
    host::Image image{32, 32, depth, {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < depth; ++c) {
                // Each ramp stays within a byte for x and y from 0 to 31: the third runs from 4 to
                // 252 and the fourth from 255 down to 131, so none of them wraps.
                const int smooth[4] = {x * 8, y * 8, 128 + (x - y) * 4, 255 - y * 4};
                image.pixels.push_back(static_cast<unsigned char>(
                    seed == 0 ? smooth[c] : (x * 8 * (c + 1) + y * (3 + seed) * 5 + seed * 40) % 256));
            }
    return image;
}

// The destination's old textures are a flat grey. Their sizes differ from channel to channel, and
// the bake is expected to take its output size from them.
host::Image blank(int size) { return {size, size, 3, std::vector<unsigned char>(size * size * 3, 0x80)}; }

struct Channel {
    // Goes into the file names of sources, old textures and outputs, and is compared with the
    // channel name the loader reports.
    const char *name;
    int destination_size;
    // Only the base colour has four components, so its bake must keep alpha even though the
    // destination's old picture has three.
    int source_depth;
    bool second_set; // uses TEXCOORD_1
};
// The order matters: a channel's place here is also its pattern's seed, its texture and image
// index in the material, and its expected place among the loaded textures.
const std::vector<Channel> channels{{"basecolor", 64, 4, false},
                                    {"metallicroughness", 32, 3, false},
                                    {"normal", 48, 3, false},
                                    {"occlusion", 40, 3, true},
                                    {"emissive", 24, 3, false}};

nlohmann::json five_texture_material() {
    // The factors, scale, strength, cutoff and flags differ from glTF's defaults, so a parameter
    // dropped on saving cannot pass unnoticed by being filled in again. Each call builds a new
    // value, which callers may change freely.
    return nlohmann::json::array({{{"name", "painted"},
                                   {"pbrMetallicRoughness",
                                    {{"baseColorTexture", {{"index", 0}}},
                                     {"metallicRoughnessTexture", {{"index", 1}}},
                                     {"baseColorFactor", {0.9, 0.8, 0.7, 1.0}},
                                     {"metallicFactor", 0.3},
                                     {"roughnessFactor", 0.6}}},
                                   {"normalTexture", {{"index", 2}, {"scale", 0.5}}},
                                   {"occlusionTexture", {{"index", 3}, {"texCoord", 1}, {"strength", 0.7}}},
                                   {"emissiveTexture", {{"index", 4}}},
                                   {"emissiveFactor", {1.0, 0.5, 0.25}},
                                   {"alphaMode", "MASK"},
                                   {"alphaCutoff", 0.4},
                                   {"doubleSided", true}}});
}

const nlohmann::json hierarchy = {
    {"nodes",
     {{{"name", "root"}, {"children", {1}}, {"translation", {1.0, 2.0, 3.0}}, {"rotation", {0.0, 0.6, 0.0, 0.8}}},
      {{"name", "part"}, {"mesh", 0}, {"scale", {2.0, 2.0, 2.0}}}}},
    {"scenes", {{{"nodes", {0}}}}},
    {"samplers", {{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 33071}, {"wrapT", 10497}}}}};

// The JSON and binary chunks of a .glb.
struct Glb {
    nlohmann::json json;
    // Stays empty when the file has no second chunk.
    std::string binary;
};

Glb read_glb(const std::string &data) {
    Glb glb;
    // Reads through memcpy because data is a plain byte string and need not be aligned for a
    // 32-bit read. A .glb stores its numbers little-endian, so this relies on a little-endian
    // machine.
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, data.data() + at, 4);
        return value;
    };
    EXPECT_EQ(data.substr(0, 4), "glTF");
    // The 12-byte header is followed by the first chunk's length, its type at 16 and its data at
    // 20. The next chunk begins right after: with 100 bytes of JSON its length is at 120 and its
    // data at 128.
    const std::uint32_t json_length = word(12);
    glb.json = nlohmann::json::parse(data.substr(20, json_length));
    if (data.size() > 20 + json_length + 8)
        glb.binary = data.substr(20 + json_length + 8, word(20 + json_length));
    return glb;
}

class WholeMaterialTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        nlohmann::json source_images = nlohmann::json::array(), destination_images = nlohmann::json::array(),
                       textures = nlohmann::json::array();
        // Image c, texture c and channel c go together, and the source and destination lists grow
        // in step, so the same material and textures serve both files.
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const std::string name = channels[c].name;
            write_png(path("source_" + name + ".png"), pattern(static_cast<int>(c), channels[c].source_depth));
            write_png(path("old_" + name + ".png"), blank(channels[c].destination_size));
            source_images.push_back({{"uri", "source_" + name + ".png"}});
            destination_images.push_back({{"uri", "old_" + name + ".png"}});
            textures.push_back({{"source", c}, {"sampler", 0}});
        }
        const std::vector<Polygon> source = grid(source_layout), destination = grid(destination_layout);
        // The mirrored layout is passed as an additional set beside the triangles' own
        // coordinates. Only the occlusion texture names it, through texCoord 1.
        write_gltf(path("source.gltf"), {{"panel", source, {texcoords_of(grid(source_mirrored))}, 0}},
                   five_texture_material(), textures, source_images, {}, hierarchy);
        write_gltf(path("destination.gltf"), {{"panel", destination, {texcoords_of(grid(destination_flipped))}, 0}},
                   five_texture_material(), textures, destination_images, {}, hierarchy);
    }

    // The bake of one channel alone: a material of that texture only, the
    // coordinate set it uses as the meshes' own.
    host::Image single_bake(const Channel &channel) {
        const std::string name = channel.name;
        const nlohmann::json info = {{"index", 0}};
        nlohmann::json material;
        // The first two textures sit inside pbrMetallicRoughness and the others at the material's
        // top level. The normal texture keeps its scale of 0.5 as in the full material; the
        // factors and the occlusion strength are left out, so an equal bake also shows that they
        // do not change the texels.
        if (name == "basecolor" || name == "metallicroughness")
            material["pbrMetallicRoughness"][name == "basecolor" ? "baseColorTexture" : "metallicRoughnessTexture"] =
                info;
        else if (name == "normal")
            material["normalTexture"] = {{"index", 0}, {"scale", 0.5}};
        else
            material[name + "Texture"] = info;
        const nlohmann::json materials = nlohmann::json::array({material});
        // A channel on the second set gets that layout as the only one here, so this bake does not
        // depend on choosing between sets. Both files are overwritten on each call.
        write_gltf(path("single_source.gltf"),
                   {{"panel", grid(channel.second_set ? source_mirrored : source_layout), {}, 0}}, materials,
                   {{{"source", 0}}}, {{{"uri", "source_" + name + ".png"}}});
        write_gltf(path("single_destination.gltf"),
                   {{"panel", grid(channel.second_set ? destination_flipped : destination_layout), {}, 0}}, materials,
                   {{{"source", 0}}}, {{{"uri", "old_" + name + ".png"}}});
        const CommandResult result = ovelline(
            {"bake", "-q", "single_source.gltf", "single_destination.gltf", "--all-textures", "-o", "single.png"});
        EXPECT_EQ(result.status, 0) << result.err;
        // With --all-textures the channel's name is put into the output name: single.png becomes
        // single_normal.png.
        return load_image(path("single_" + name + ".png"));
    }
};

TEST_F(WholeMaterialTest, EveryChannelEqualsItsOwnBakeAndTheGlbHoldsThemAll) {
    const CommandResult result =
        ovelline({"bake", "source.gltf", "destination.gltf", "--all-textures", "--save", "out.glb", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<formats::ModelObject> saved, original;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("out.glb").string(), saved, error)) << error;
    // The destination is read by the same loader as the saved file, so whatever the loader does to
    // coordinates happens on both sides of the comparisons.
    ASSERT_TRUE(formats::load_model(path("destination.gltf").string(), original, error)) << error;
    ASSERT_EQ(saved.size(), 1u);
    // The loop below indexes these textures by channel, so a wrong count must stop the test here.
    ASSERT_EQ(saved[0].textures.size(), channels.size());

    for (std::size_t c = 0; c < channels.size(); ++c) {
        const Channel &channel = channels[c];
        SCOPED_TRACE(channel.name);
        const host::Image baked = load_image(path(std::string("out_") + channel.name + ".png"));
        const host::Image expected = single_bake(channel);
        EXPECT_EQ(baked.width, channel.destination_size);
        EXPECT_EQ(baked.depth, c == 0 ? 4 : 3);
        EXPECT_TRUE(baked.pixels == expected.pixels);

        const formats::MaterialTexture &inside = saved[0].textures[c];
        EXPECT_EQ(inside.channel, channel.name);
        EXPECT_EQ(inside.texcoord_set, channel.second_set ? 1 : 0);
        ASSERT_TRUE(inside.embedded_texture.has_value());
        // The embedded picture is compared with the file written through -o, which ties the saved
        // model to the bake already checked against the single one.
        EXPECT_TRUE(inside.embedded_texture->pixels == baked.pixels);
        EXPECT_TRUE(inside.texcoords == original[0].textures[c].texcoords);
    }
    // Equal face counts come first because the loop uses one index for both meshes. The
    // coordinates must then match exactly, with no tolerance: saving may not alter them.
    ASSERT_EQ(saved[0].mesh.faces.size(), original[0].mesh.faces.size());
    for (std::size_t f = 0; f < saved[0].mesh.faces.size(); ++f)
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(saved[0].mesh.faces[f].corners[k].tx, original[0].mesh.faces[f].corners[k].tx);
            EXPECT_EQ(saved[0].mesh.faces[f].corners[k].ty, original[0].mesh.faces[f].corners[k].ty);
        }

    // Everything but the texture references is as the destination had it.
    const Glb glb = read_glb(read_text(path("out.glb")));
    // Saving may number the textures anew, so index is removed from copies of both materials
    // before they are compared. The original JSON keeps its indices, which the sampler check below
    // still needs.
    nlohmann::json material = glb.json["materials"][0], expected_material = five_texture_material()[0];
    for (nlohmann::json *m : {&material, &expected_material}) {
        for (const char *info : {"normalTexture", "occlusionTexture", "emissiveTexture"})
            (*m)[info].erase("index");
        for (const char *info : {"baseColorTexture", "metallicRoughnessTexture"})
            (*m)["pbrMetallicRoughness"][info].erase("index");
    }
    EXPECT_EQ(material, expected_material);
    EXPECT_EQ(glb.json["nodes"], hierarchy["nodes"]);
    EXPECT_EQ(glb.json["scenes"], hierarchy["scenes"]);
    EXPECT_EQ(glb.json["samplers"], hierarchy["samplers"]);
    // Follows each index to its texture, since the number itself is free to change but the texture
    // it leads to must still use sampler 0.
    for (const char *info : {"normalTexture", "occlusionTexture", "emissiveTexture"})
        EXPECT_EQ(glb.json["textures"][glb.json["materials"][0][info]["index"].get<int>()]["sampler"], 0);

    // A second reader finds the five textures inside.
    if (!fs::exists("/usr/bin/assimp"))
        GTEST_SKIP() << "the second reader, /usr/bin/assimp (package assimp-utils, which scripts/install-deps "
                        "installs), is missing";
    // Where the program is absent the test ends as skipped, but the checks above have run by then
    // and their failures still count.
    const CommandResult assimp = run_program("/usr/bin/assimp", {"info", "out.glb"}, folder);
    EXPECT_EQ(assimp.status, 0) << assimp.err;
    const std::size_t line = assimp.out.find("Textures (embed.):");
    ASSERT_NE(line, std::string::npos) << assimp.out;
    // 18 is the length of the label just found; stoi skips the blanks between it and the number.
    EXPECT_EQ(std::stoi(assimp.out.substr(line + 18)), 5) << assimp.out;
    EXPECT_NE(assimp.out.find("'painted'"), std::string::npos) << assimp.out;
}

TEST_F(WholeMaterialTest, SavedGlbLooksUpItsTexturesWithVRunningDown) {
    // Without --all-textures, the base colour is the one texture examined here.
    const CommandResult result =
        ovelline({"bake", "-q", "source.gltf", "destination.gltf", "--save", "out.glb", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Read the saved file as a viewer does, without our reader: raw (u, v)
    // from the buffer, the PNG decoded top row first and looked up at
    // (u * width, v * height); and the source the same way.
    const Glb glb = read_glb(read_text(path("out.glb")));
    const nlohmann::json &json = glb.json;
    // byteOffset may be left out of a buffer view and then means 0. An accessor's own offset and
    // the view's stride are not looked at, so the coordinates must lie tightly packed from the
    // start of their view.
    auto view_bytes = [&](int view) {
        const nlohmann::json &v = json["bufferViews"][view];
        return glb.binary.substr(v.value("byteOffset", 0), v["byteLength"].get<std::size_t>());
    };
    const int texture = json["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    // The way to the picture is material, texture, image, buffer view; the bytes there are a
    // complete PNG file.
    const std::string png = view_bytes(json["images"][json["textures"][texture]["source"].get<int>()]["bufferView"]);
    int width = 0, height = 0, depth = 0;
    // The last argument asks for four components whatever the PNG holds, which is why the look-up
    // below steps by 4 and not by depth.
    unsigned char *top_first = stbi_load_from_memory(reinterpret_cast<const unsigned char *>(png.data()),
                                                     static_cast<int>(png.size()), &width, &height, &depth, 4);
    ASSERT_NE(top_first, nullptr);
    const int texcoords = json["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"];
    const std::string uv_bytes = view_bytes(json["accessors"][texcoords]["bufferView"]);
    // Four bytes per float and two floats per corner, so corner k of triangle t starts at 2 * (3 *
    // t + k).
    std::vector<float> uvs(uv_bytes.size() / 4);
    std::memcpy(uvs.data(), uv_bytes.data(), uv_bytes.size());

    const host::Image source = pattern(0, 4); // rows bottom first, as written to source_basecolor.png
    const std::vector<Polygon> source_triangles = grid(source_layout);
    // The saved coordinates are taken in the grid's own order, so this relies on the file keeping
    // the triangles and corners in the order they were written.
    for (std::size_t t = 0; t < source_triangles.size(); ++t) {
        SCOPED_TRACE(t);
        // The triangle's centre, in both layouts.
        float u = 0, v = 0, su = 0, sv = 0;
        // Centres lie well away from the edges of the layout, where rounding could pick a texel
        // outside the triangle. For triangle 0 the source centre is su = 1/3, sv = 5/6, and the
        // saved one is u = 0.675, v = 0.825.
        for (int k = 0; k < 3; ++k) {
            u += uvs[2 * (3 * t + k)] / 3;
            v += uvs[2 * (3 * t + k) + 1] / 3;
            su += source_triangles[t].uvs[k][0] / 3;
            sv += (1 - source_triangles[t].uvs[k][1]) / 3; // the glTF v the test wrote
        }
        // For triangle 0 in a 64 by 64 picture this is row 52, column 43. The products are cut
        // down to whole texels, as a nearest look-up does.
        const unsigned char *saved =
            top_first + (static_cast<int>(v * height) * width + static_cast<int>(u * width)) * 4;
        const int source_row = 31 - static_cast<int>(sv * 32); // top-first row sv*32 is bottom-first row 31 - it
        // For triangle 0, sv * 32 is cut to 26, giving row 5, and su * 32 to column 10, where red
        // is 80 and green is 40.
        const unsigned char *painted = &source.pixels[(source_row * 32 + static_cast<int>(su * 32)) * 4];
        // The steepest ramp climbs 8 per texel, so 24 allows three texels of drift from filtering
        // and rounding. Reading triangle 0 upside down would take row 26 for row 5 and move green
        // by 168, far beyond that.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(saved[c], painted[c], 24) << "channel " << c;
    }
    stbi_image_free(top_first);
}

TEST_F(WholeMaterialTest, GltfSavesItsTexturesAsPngFilesBesideIt) {
    fs::create_directory(path("saved"));
    // The -o files are TGA while the pictures beside the model must be PNG, so the comparison
    // below goes by decoded pixels, not by file bytes.
    const CommandResult result = ovelline({"bake", "-q", "source.gltf", "destination.gltf", "--all-textures", "--save",
                                           "saved/model.gltf", "-o", "out.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<formats::ModelObject> saved;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("saved/model.gltf").string(), saved, error)) << error;
    ASSERT_EQ(saved[0].textures.size(), channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        SCOPED_TRACE(channels[c].name);
        const fs::path file = path("saved/model_" + std::string(channels[c].name) + ".png");
        // The loader gives the texture's path resolved against the model's folder, so a reference
        // to a file elsewhere would show here.
        EXPECT_EQ(fs::path(saved[0].textures[c].texture), file);
        EXPECT_TRUE(load_image(file).pixels ==
                    load_image(path("out_" + std::string(channels[c].name) + ".tga")).pixels);
    }
}

TEST_F(WholeMaterialTest, TexturesBesideASavedGltfNeverReplaceAnInput) {
    // old.gltf's textures would be old_basecolor.png, ...: the destination's own.
    const CommandResult result = ovelline(
        {"bake", "-q", "source.gltf", "destination.gltf", "--all-textures", "--save", "old.gltf", "-o", "out.png"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("the texture file beside --save old.gltf old_basecolor.png is an input file"),
              std::string::npos)
        << result.err;
    // The refusal has to come before anything is written: neither the model nor a baked picture
    // may exist, even though only the texture's name clashed.
    EXPECT_FALSE(fs::exists(path("old.gltf")));
    EXPECT_FALSE(fs::exists(path("out_basecolor.png")));
}

} // namespace
} // namespace cli_test

namespace cli_test {
namespace {

// A source whose corner lists start at another corner needs the matcher; a
// channel on the second coordinate set then follows the matched parts too,
// and every channel comes out as from the source as it was.
TEST_F(WholeMaterialTest, ChannelsOnASecondSetFollowTheMatchedParts) {
    // Takes the triangles by value, so the caller's list stays as it was. Positions and
    // coordinates turn together, (A, B, C) to (B, C, A), which keeps each triangle's shape,
    // winding and mapping and changes only the corner it starts from.
    const auto turned = [](std::vector<Polygon> triangles) {
        for (Polygon &t : triangles) {
            std::rotate(t.positions.begin(), t.positions.begin() + 1, t.positions.end());
            std::rotate(t.uvs.begin(), t.uvs.begin() + 1, t.uvs.end());
        }
        return triangles;
    };
    nlohmann::json source_images = nlohmann::json::array(), textures = nlohmann::json::array();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        source_images.push_back({{"uri", std::string("source_") + channels[c].name + ".png"}});
        textures.push_back({{"source", c}, {"sampler", 0}});
    }
    // The second set is collected after the same turn. Taken from the unturned grid, it would give
    // each corner its neighbour's coordinates.
    write_gltf(path("turned.gltf"),
               {{"panel", turned(grid(source_layout)), {texcoords_of(turned(grid(source_mirrored)))}, 0}},
               five_texture_material(), textures, source_images, {}, hierarchy);
    // The bake of the unturned source is the reference; its status is checked here because its
    // files are compared at the end.
    ASSERT_EQ(ovelline({"bake", "-q", "source.gltf", "destination.gltf", "--all-textures", "-o", "plain.png"}).status,
              0);
    const CommandResult result =
        ovelline({"bake", "turned.gltf", "destination.gltf", "--all-textures", "-o", "turned.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The 8 faces are the 2 x 2 quads at two triangles each. The message proves that the matcher
    // ran; equal pictures alone would not show which way they were reached.
    EXPECT_NE(result.err.find("paired all 8 faces of destination.gltf with turned.gltf"), std::string::npos)
        << result.err;
    // Pixels must be equal exactly, on both coordinate sets: matching may only reorder corners,
    // not shift a look-up.
    for (const Channel &channel : channels) {
        SCOPED_TRACE(channel.name);
        EXPECT_TRUE(load_image(path(std::string("turned_") + channel.name + ".png")).pixels ==
                    load_image(path(std::string("plain_") + channel.name + ".png")).pixels);
    }
}

} // namespace
} // namespace cli_test
