// --save as glTF, end to end: from .obj, .ac and glTF destinations, into a
// .glb or a .gltf. The saved file passes the Khronos validator with no error
// and no unused object (no replaced image is left inside), and a bake into it
// gives the pixels of the bake that wrote it.
#include "formats/model_file.h"
#include "tests/cli/gltf_test_model.h"

#include <cstring>
#include <optional>
#include <regex>

namespace cli_test {
namespace {

const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

// The example's cube in one of its layouts, every quad cut into two
// triangles, so that a glTF of it holds the very faces it was read with.
std::vector<Polygon> cube_triangles(const std::string &model) {
    std::vector<formats::ModelObject> cube;
    std::string error;
    EXPECT_TRUE(formats::load_model((examples / model).string(), cube, error)) << error;
    std::vector<Polygon> triangles;
    for (const host::Face &face : cube.at(0).mesh.faces)
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            Polygon triangle;
            for (std::size_t c : {std::size_t{0}, k, k + 1}) {
                triangle.positions.push_back(cube[0].mesh.vertices[face.corners[c].vertex]);
                triangle.uvs.push_back({face.corners[c].tx, face.corners[c].ty});
            }
            triangles.push_back(triangle);
        }
    return triangles;
}

host::Image flat(int width, int height, unsigned char grey) {
    return {width, height, 3, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3, grey)};
}

// The JSON and binary chunks of a .glb.
struct Glb {
    nlohmann::json json;
    std::string binary;
};

Glb read_glb(const std::string &data) {
    Glb glb;
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, data.data() + at, 4);
        return value;
    };
    EXPECT_EQ(data.substr(0, 4), "glTF");
    const std::uint32_t json_length = word(12);
    glb.json = nlohmann::json::parse(data.substr(20, json_length));
    if (data.size() > 20 + json_length + 8)
        glb.binary = data.substr(20 + json_length + 8, word(20 + json_length));
    return glb;
}

// The bytes of every accessor of a .glb, in order.
std::vector<std::string> accessor_bytes(const Glb &glb) {
    std::vector<std::string> bytes;
    for (const nlohmann::json &accessor : glb.json["accessors"]) {
        const nlohmann::json &view = glb.json["bufferViews"][accessor["bufferView"].get<std::size_t>()];
        bytes.push_back(
            glb.binary.substr(view.value("byteOffset", std::size_t{0}), view["byteLength"].get<std::size_t>()));
    }
    return bytes;
}

// The Khronos validator, when node and the npm package are there:
// OVELLINE_GLTF_VALIDATOR names the package's folder, otherwise the one
// scripts/install-deps installs.
std::optional<std::string> validator_module(std::string &why_not) {
    if (!fs::exists(OVELLINE_NODE)) {
        why_not = "node is not installed (Debian's nodejs; scripts/install-deps)";
        return std::nullopt;
    }
    std::string module;
    if (const char *given = std::getenv("OVELLINE_GLTF_VALIDATOR"))
        module = given;
    else if (const char *cache = std::getenv("XDG_CACHE_HOME"))
        module = std::string(cache) + "/ovelline/gltf-validator/node_modules/gltf-validator";
    else if (const char *home = std::getenv("HOME"))
        module = std::string(home) + "/.cache/ovelline/gltf-validator/node_modules/gltf-validator";
    if (module.empty() || !fs::exists(fs::path(module) / "package.json")) {
        why_not =
            "the npm package gltf-validator is not installed (scripts/install-deps puts it in "
            "~/.cache/ovelline/gltf-validator; OVELLINE_GLTF_VALIDATOR names another folder)";
        return std::nullopt;
    }
    return fs::absolute(module).string();
}

struct Validation {
    int errors = -1, unused = -1;
    std::string report;
};

Validation validate(const std::string &module, const fs::path &file) {
    const CommandResult run = run_program(
        OVELLINE_NODE, {(fs::path(OVELLINE_SOURCE_DIR) / "tests/cli/validate_gltf.js").string(), module, file.string()},
        file.parent_path());
    Validation validation;
    validation.report = run.out + run.err;
    std::smatch counts;
    if (run.status == 0 &&
        std::regex_search(run.out, counts, std::regex("errors (\\d+) warnings \\d+ unused (\\d+)"))) {
        validation.errors = std::stoi(counts[1]);
        validation.unused = std::stoi(counts[2]);
    }
    return validation;
}

class GltfSaveTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        fs::copy_file(examples / "cube_painted.png", path("painted.png"));
        write_obj(path("source.obj"), cube_triangles("cube_layout_a.obj"), "painted.png");
        const std::vector<Polygon> destination = cube_triangles("cube_layout_b.obj");
        // The destination's own texture sets the output's size.
        write_png(path("old.png"), flat(64, 48, 0x40));
        write_obj(path("destination.obj"), destination, "old.png");
        write_ac(path("destination.ac"), {{"cube", destination, "old.png"}});
        write_gltf(path("destination.gltf"), {{"cube", destination, {}, 0}},
                   nlohmann::json::array(
                       {{{"name", "painted"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}),
                   {{{"source", 0}}}, {{{"uri", "old.png"}}});
    }

    // The destinations and the saved names the tests go through: each kind
    // of destination into each kind of glTF, and a .glb that holds its
    // texture inside baked into again.
    struct Case {
        const char *name, *destination, *save;
    };
    static std::vector<Case> cases() {
        return {{"an .obj into a .glb", "destination.obj", "from_obj.glb"},
                {"an .obj into a .gltf", "destination.obj", "from_obj.gltf"},
                {"an .ac into a .glb", "destination.ac", "from_ac.glb"},
                {"an .ac into a .gltf", "destination.ac", "from_ac.gltf"},
                {"a .gltf into a .glb", "destination.gltf", "from_gltf.glb"},
                {"a .gltf into a .gltf", "destination.gltf", "from_gltf.gltf"},
                {"a .glb with its image inside into a .glb", "from_gltf.glb", "from_glb.glb"},
                {"a .glb with its image inside into a .gltf", "from_gltf.glb", "from_glb.gltf"}};
    }

    // Bakes the source into the case's destination, saving it; the output's pixels.
    host::Image save(const Case &c) {
        const std::string output = std::string("baked_") + fs::path(c.save).stem().string() + ".png";
        const CommandResult result =
            ovelline({"bake", "-q", "source.obj", c.destination, "--save", c.save, "-o", output});
        EXPECT_EQ(result.status, 0) << result.err;
        return load_image(path(output));
    }
};

TEST_F(GltfSaveTest, ABakeIntoTheSavedModelGivesTheSamePixels) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const host::Image baked = save(c);
        EXPECT_EQ(baked.width, 64);
        EXPECT_EQ(baked.height, 48);
        // The saved model's texture is the bake, and a bake into the saved
        // model (its mesh, its UVs, its texture's size) is the same bake.
        std::vector<formats::ModelObject> saved;
        std::string error;
        ASSERT_TRUE(formats::load_model(path(c.save).string(), saved, error)) << error;
        ASSERT_EQ(saved.size(), 1u);
        const host::Image inside =
            saved[0].embedded_texture ? *saved[0].embedded_texture : load_image(saved[0].texture);
        EXPECT_TRUE(inside.pixels == baked.pixels);
        const CommandResult again = ovelline({"bake", "-q", "source.obj", c.save, "-o", "again.png"});
        ASSERT_EQ(again.status, 0) << again.err;
        const host::Image rebaked = load_image(path("again.png"));
        EXPECT_EQ(rebaked.width, baked.width);
        EXPECT_TRUE(rebaked.pixels == baked.pixels);
    }
}

TEST_F(GltfSaveTest, TheSavedModelPassesTheValidatorWithNothingUnused) {
    std::string why_not;
    const std::optional<std::string> module = validator_module(why_not);
    if (!module)
        GTEST_SKIP() << "the glTF validator cannot run: " << why_not;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        save(c);
        const Validation validation = validate(*module, path(c.save));
        EXPECT_EQ(validation.errors, 0) << validation.report;
        EXPECT_EQ(validation.unused, 0) << validation.report;
    }
}

// A .glb baked again: the image it held goes, with its bytes; the geometry's
// bytes and the nodes stay as they were.
TEST_F(GltfSaveTest, ABakeIntoAGlbLeavesOnlyTheNewImageInside) {
    ASSERT_EQ(
        ovelline({"bake", "-q", "source.obj", "destination.gltf", "--save", "first.glb", "-o", "first.png"}).status, 0);
    write_png(path("other.png"), flat(64, 48, 0xC0)); // another painting, another image
    write_obj(path("other.obj"), cube_triangles("cube_layout_a.obj"), "other.png");
    const CommandResult result =
        ovelline({"bake", "-q", "other.obj", "first.glb", "--save", "second.glb", "-o", "second.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Glb first = read_glb(read_text(path("first.glb"))), second = read_glb(read_text(path("second.glb")));
    ASSERT_EQ(second.json["images"].size(), 1u);
    ASSERT_EQ(second.json["textures"].size(), 1u);
    EXPECT_EQ(second.json["textures"][0]["source"], 0);
    EXPECT_EQ(second.json["nodes"], first.json["nodes"]);
    EXPECT_EQ(second.json["meshes"], first.json["meshes"]);
    EXPECT_TRUE(accessor_bytes(second) == accessor_bytes(first));
    // What the binary chunk holds past the geometry is the new image alone.
    const nlohmann::json &view = second.json["bufferViews"][second.json["images"][0]["bufferView"].get<std::size_t>()];
    const std::string png =
        second.binary.substr(view["byteOffset"].get<std::size_t>(), view["byteLength"].get<std::size_t>());
    std::size_t geometry = 0;
    for (const std::string &bytes : accessor_bytes(first))
        geometry += bytes.size();
    EXPECT_LE(second.binary.size(), geometry + png.size() + 64);
    host::Image decoded;
    std::string error;
    ASSERT_TRUE(formats::decode_image(reinterpret_cast<const unsigned char *>(png.data()), png.size(), decoded, error))
        << error;
    EXPECT_TRUE(decoded.pixels == load_image(path("second.png")).pixels);
}

// The files a .gltf saved from an .obj writes beside it are in the run
// plan, named by their glTF channel: one that is an input is refused before
// anything is written.
TEST_F(GltfSaveTest, TheFilesBesideANewGltfArePlanned) {
    struct Case {
        const char *name, *texture, *save;
        bool all_textures; // the .mtl's diffuse map is the glTF's basecolor
        const char *message;
    };
    for (const Case &c :
         {Case{"the destination's texture", "saved_basecolor.png", "saved.gltf", false,
               "the texture file beside --save saved.gltf saved_basecolor.png is an input file"},
          Case{"the destination's texture, --all-textures", "saved_basecolor.png", "saved.gltf", true,
               "the texture file beside --save saved.gltf saved_basecolor.png is an input file"},
          Case{
              "the output", "old.png", "out.gltf", false,
              "the texture file beside --save out.gltf out_basecolor.png is also the output file out_basecolor.png"}}) {
        SCOPED_TRACE(c.name);
        write_png(path(c.texture), flat(64, 48, 0x40));
        write_obj(path("planned.obj"), cube_triangles("cube_layout_b.obj"), c.texture);
        const std::string before = read_text(path(c.texture));
        std::vector<std::string> arguments{"bake",   "-q",   "source.obj", "planned.obj",
                                           "--save", c.save, "-o",         "out_basecolor.png"};
        if (c.all_textures)
            arguments.push_back("--all-textures");
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path(c.save)));
        EXPECT_TRUE(read_text(path(c.texture)) == before);
    }
}

// --all-textures from an .obj into a new .glb: each channel in its glTF slot;
// one glTF has no slot for is named and left out.
TEST_F(GltfSaveTest, EveryBakedChannelFromAnObjTakesItsGltfSlot) {
    write_png(path("glow.png"), flat(32, 32, 0x90));
    write_png(path("bumps.png"), flat(32, 32, 0x70));
    write_png(path("shine.png"), flat(32, 32, 0x30));
    write_text(path("source.mtl"),
               "newmtl surface\nKd 1 1 1\nmap_Kd painted.png\nmap_Ke glow.png\nnorm bumps.png\n"
               "map_Ks shine.png\n");
    const CommandResult result = ovelline(
        {"bake", "-q", "source.obj", "destination.obj", "--all-textures", "--save", "all.glb", "-o", "all.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("ovelline: all.glb: a glTF material has no specular texture; all_specular.png is not in "
                              "it"),
              std::string::npos)
        << result.err;
    const Glb glb = read_glb(read_text(path("all.glb")));
    ASSERT_EQ(glb.json["materials"].size(), 1u);
    const nlohmann::json &material = glb.json["materials"][0];
    ASSERT_EQ(glb.json["images"].size(), 3u);
    struct Slot {
        nlohmann::json info;
        const char *output;
    };
    for (const Slot &slot :
         {Slot{material["pbrMetallicRoughness"]["baseColorTexture"], "all_diffuse.png"},
          Slot{material["emissiveTexture"], "all_emissive.png"}, Slot{material["normalTexture"], "all_normal.png"}}) {
        SCOPED_TRACE(slot.output);
        ASSERT_TRUE(slot.info.contains("index"));
        const int image = glb.json["textures"][slot.info["index"].get<std::size_t>()]["source"];
        const nlohmann::json &view =
            glb.json["bufferViews"][glb.json["images"][image]["bufferView"].get<std::size_t>()];
        const std::string png =
            glb.binary.substr(view["byteOffset"].get<std::size_t>(), view["byteLength"].get<std::size_t>());
        host::Image decoded;
        std::string error;
        ASSERT_TRUE(
            formats::decode_image(reinterpret_cast<const unsigned char *>(png.data()), png.size(), decoded, error));
        EXPECT_TRUE(decoded.pixels == load_image(path(slot.output)).pixels);
    }
    EXPECT_EQ(material["emissiveFactor"], nlohmann::json({1.0, 1.0, 1.0}));
    EXPECT_EQ(material["pbrMetallicRoughness"]["metallicFactor"], 0.0);

    std::string why_not;
    if (const std::optional<std::string> module = validator_module(why_not)) {
        const Validation validation = validate(*module, path("all.glb"));
        EXPECT_EQ(validation.errors, 0) << validation.report;
        EXPECT_EQ(validation.unused, 0) << validation.report;
    }
}

} // namespace
} // namespace cli_test
