// Where a model file places its objects, end to end: a glTF destination
// whose nodes (TRS, a matrix, a parent chain, a mirror) put its stored mesh
// where the plain mesh lies bakes as the plain mesh does, under the
// plug-in's own pairing of the objects as loaded; a mesh of two materials
// bakes each part from its own texture, and as a destination gives each
// material its own bake; objects without texture coordinates, and a
// destination whose corners all share one point, are refused.
#include "formats/model_file.h"
#include "tests/cli/gltf_test_model.h"

#include <cmath>
#include <functional>

namespace cli_test {
namespace {

// Row by row, three bytes a pixel: red rises with x, green with y, and blue mixes both, so a
// misplaced texel shows. The seed shifts only green and blue, modulo 256: with size 32 and seed 90
// the pixel (0, 0) is (0, 90, 90). The size must be at least 2, since the gradients divide by size
// - 1.
host::Image painting(int size, int seed) {
    host::Image image{size, size, 3, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.pixels.insert(image.pixels.end(), {static_cast<unsigned char>(x * 255 / (size - 1)),
                                                     static_cast<unsigned char>((y * 255 / (size - 1) + seed) % 256),
                                                     static_cast<unsigned char>((x * 37 + y * 91 + seed) % 256)});
    return image;
}

// A 4 x 4 grid of squares, two triangles each, its height stepping (every
// number exact in binary); uv(x, y) gives each corner's coordinates.
std::vector<Polygon> grid(const std::function<Vec2(float, float)> &uv, float from_x = 0, float to_x = 4) {
    std::vector<Polygon> triangles;
    // The height is 0 where x + y is even and 0.5 where it is odd, so corner (1, 0) lies at z 0.5
    // and corner (1, 1) at z 0. It depends on x and y alone, so neighbouring squares agree exactly
    // on the corners they share.
    auto corner = [](float x, float y) { return Vec3{x, y, (static_cast<int>(x + y) % 2) * 0.5f}; };
    // x keeps its place in the whole grid: from 0 to 2 and from 2 to 4 give two halves of 16
    // triangles each that meet at x = 2. Counting in float is exact for these whole numbers.
    for (float y = 0; y < 4; ++y)
        for (float x = from_x; x < to_x; ++x) {
            // Both triangles of a square run counter-clockwise seen from +z and share the diagonal
            // from (x, y) to (x + 1, y + 1).
            triangles.push_back(
                {{corner(x, y), corner(x + 1, y), corner(x + 1, y + 1)}, {uv(x, y), uv(x + 1, y), uv(x + 1, y + 1)}});
            triangles.push_back(
                {{corner(x, y), corner(x + 1, y + 1), corner(x, y + 1)}, {uv(x, y), uv(x + 1, y + 1), uv(x, y + 1)}});
        }
    return triangles;
}

Vec2 source_uv(float x, float y) { return {x / 4, y / 4}; }
// The source layout turned by a quarter: corner (4, 0) has (1, 0) in the source and (1, 1) here. A
// bake therefore has to move texels; a plain copy of the painting would not do.
Vec2 destination_uv(float x, float y) { return {1 - y / 4, x / 4}; }

// The triangles with every position taken through stored, their corners
// reversed when reversed.
std::vector<Polygon> stored_as(std::vector<Polygon> triangles, const std::function<Vec3(Vec3)> &stored, bool reversed) {
    for (Polygon &triangle : triangles) {
        for (Vec3 &p : triangle.positions)
            p = stored(p);
        // A mirroring placement turns the winding round, so the stored triangle is wound the other
        // way to make up for it. Positions and coordinates are reversed together, or corners would
        // trade their texture coordinates.
        if (reversed) {
            std::reverse(triangle.positions.begin(), triangle.positions.end());
            std::reverse(triangle.uvs.begin(), triangle.uvs.end());
        }
    }
    return triangles;
}

// One material without properties, so that material index 0 exists. json::array spells the array
// out, because a brace list with a single json element can also be read as a copy of that element.
const nlohmann::json no_material = nlohmann::json::array({nlohmann::json::object()});

// Standard base64 with padding, written out here so that a saved data URI can be compared with the
// bytes of the original buffer file.
std::string test_base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and cut into four groups of six. The cast to
        // unsigned char matters: a byte above 127 could otherwise be sign-extended and spill into
        // the other groups.
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            value |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(value >> 18) & 63];
        out += digits[(value >> 12) & 63];
        // A missing second or third byte counts as zero bits in the digit before it and gives '='
        // in its own place: the single byte 0x4D becomes "TQ==".
        out += i + 1 < bytes.size() ? digits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[value & 63] : '=';
    }
    return out;
}

// Gives each test its own painting.png and a source.obj textured with it. The tests then add a
// destination and compare whole output files, so placement is judged by the result of a bake, not
// by looking at matrices.
class ObjectTransformsTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        // The base class is set up before the first file is written through path().
        TemporaryFolderTest::SetUp();
        write_png(path("painting.png"), painting(32, 0));
        write_obj(path("source.obj"), grid(source_uv), "painting.png");
    }
    // The bake's bytes, under the plug-in's own pairing of the objects as
    // loaded: a position off by one float pairs nothing there.
    std::string bake(const std::string &destination, const std::string &output) {
        // A misplaced destination still ends with status 0 under these options and differs only in
        // its pixels, which is why the tests can bake unplaced models through this same method.
        const CommandResult result = ovelline({"bake", "-q", "source.obj", destination, "--size", "32x32", "--pairing",
                                               "sorted", "--unmatched", "leave", "-o", output});
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function returning a string. After a failure the method goes on to read the output, so
        // callers check that their reference bake is not empty.
        EXPECT_EQ(result.status, 0) << destination << ": " << result.err;
        return read_text(path(output));
    }
};

TEST_F(ObjectTransformsTest, NodesPlaceTheDestinationWhereThePlainMeshLies) {
    // Each case gives the nodes and, worked out by hand, the inverse of their placement. Storing
    // the mesh through the inverse and loading it through the nodes must lead back to the plain
    // grid. When nodes change, stored has to change with them.
    struct Case {
        const char *what;
        nlohmann::json nodes;             // the mesh's node last
        std::function<Vec3(Vec3)> stored; // the inverse of the nodes' placement
        bool mirrors;
    } cases[] = {
        {"translation, rotation and scale",
         {{{"mesh", 0}, {"translation", {3, -2, 0.5}}, {"rotation", {0, 0, 1, 0}}, {"scale", {2, 2, 2}}}},
         [](Vec3 p) {
             // glTF scales first, then rotates, then translates, so the inverse goes backwards;
             // the quaternion (0, 0, 1, 0) is a half turn about z. The plain corner (1, 0, 0.5) is
             // stored as (1, -1, 0): scaled (2, -2, 0), turned (-2, 2, 0), moved (1, 0, 0.5).
             return Vec3{-(p[0] - 3) / 2, -(p[1] + 2) / 2, (p[2] - 0.5f) / 2};
         },
         false},
        {"a matrix",
         {{{"mesh", 0}, {"matrix", {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1}}}},
         [](Vec3 p) {
             // glTF lists a matrix column by column, so this one takes (x, y, z) to (x + 1, 2 - z,
             // y + 3). Read row by row it would place the mesh elsewhere.
             return Vec3{p[0] - 1, p[2] - 3, -(p[1] - 2)};
         },
         false},
        {"a parent chain",
         {{{"translation", {1, 0, 0}}, {"children", {1}}},
          {{"rotation", {0, 0, 1, 0}}, {"children", {2}}},
          {{"mesh", 0}, {"scale", {0.5, 0.5, 0.5}}}},
         [](Vec3 p) {
             // The child's scale applies first, then the half turn, then the root's translation:
             // plain x = 4 is stored as -6, which becomes -3, then 3, then 4.
             return Vec3{-(p[0] - 1) * 2, -p[1] * 2, p[2] * 2};
         },
         false},
        {"a mirror",
         {{{"mesh", 0}, {"scale", {-1, 1, 1}}}},
         [](Vec3 p) {
             // A mirror is its own inverse. It is the one case with a negative determinant, hence
             // the one that sets mirrors and stores its corners reversed.
             return Vec3{-p[0], p[1], p[2]};
         },
         true},
        // Not exact in binary: the positions come back within a float of the
        // plain ones, well inside the plug-in's snapping grid.
        {"30 degrees about z",
         {{{"mesh", 0}, {"rotation", {0, 0, std::sin(M_PI / 12), std::cos(M_PI / 12)}}}},
         [](Vec3 p) {
             // A quaternion holds the half angle, so the pi / 12 in the node means 30 degrees, and
             // this turns by -30. The sums are done in double and rounded to float once, at the
             // end.
             const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
             return Vec3{static_cast<float>(c * p[0] + s * p[1]), static_cast<float>(-s * p[0] + c * p[1]), p[2]};
         },
         false},
    };
    // The reference: the grid as it is, under a node that has a mesh and no placement.
    write_gltf(path("plain.gltf"), {{"panel", grid(destination_uv), {}, 0}}, no_material, nlohmann::json::array(),
               nlohmann::json::array(), {}, {{"nodes", {{{"mesh", 0}}}}});
    const std::string expected = bake("plain.gltf", "plain.tga");
    // Without this check two failed bakes that both read as empty would count as equal below.
    ASSERT_FALSE(expected.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Polygon> stored = stored_as(grid(destination_uv), c.stored, c.mirrors);
        write_gltf(path("placed.gltf"), {{"panel", stored, {}, 0}}, no_material, nlohmann::json::array(),
                   nlohmann::json::array(), {}, {{"nodes", c.nodes}});
        // Compared inside EXPECT_TRUE, which on failure prints the expression only; EXPECT_EQ
        // would print the bytes of both files.
        EXPECT_TRUE(bake("placed.gltf", "placed.tga") == expected);
        // The stored mesh where it lies without its nodes bakes otherwise.
        write_gltf(path("unplaced.gltf"), {{"panel", stored, {}, 0}}, no_material, nlohmann::json::array(),
                   nlohmann::json::array(), {}, {{"nodes", {{{"mesh", 0}}}}});
        // This keeps the check above honest: if loading ignored the nodes, both files would bake
        // alike and one of the two checks would have to fail.
        EXPECT_FALSE(bake("unplaced.gltf", "unplaced.tga") == expected);
    }
}

// A source stored turned by -30 degrees that its node turns back: the
// default pairing once refused it as lying far from the destination.
TEST_F(ObjectTransformsTest, ASourceTurnedBackByItsNodeBakesAsThePlainSource) {
    // Here the destination is plain and the source has the node. No --pairing is given, so the run
    // takes the default.
    write_obj(path("destination.obj"), grid(destination_uv));
    const std::vector<Polygon> stored = stored_as(
        grid(source_uv),
        [](Vec3 p) {
            const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
            return Vec3{static_cast<float>(c * p[0] + s * p[1]), static_cast<float>(-s * p[0] + c * p[1]), p[2]};
        },
        false);
    // An array of one material, whose texture 0 leads to image 0, the same painting.png that
    // source.obj names. Only the geometry's route into the bake differs between the two runs.
    const nlohmann::json material = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    write_gltf(path("turned.gltf"), {{"panel", stored, {}, 0}}, material, {{{"source", 0}}},
               {{{"uri", "painting.png"}}}, {},
               {{"nodes", {{{"mesh", 0}, {"rotation", {0, 0, std::sin(M_PI / 12), std::cos(M_PI / 12)}}}}}});
    std::string bytes[2];
    const char *sources[] = {"source.obj", "turned.gltf"};
    for (int i = 0; i < 2; ++i) {
        const CommandResult result =
            ovelline({"bake", "-q", sources[i], "destination.obj", "--size", "32x32", "-o", "out.tga"});
        ASSERT_EQ(result.status, 0) << sources[i] << ": " << result.err;
        // Both runs write out.tga, so the bytes must be read before the next run replaces them.
        bytes[i] = read_text(path("out.tga"));
    }
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

TEST_F(ObjectTransformsTest, SavingAPlacedGltfDestinationKeepsItsNodesAndItsOwnVertices) {
    // A moved parent over a child that is turned and scaled, so the saved file has to keep the
    // hierarchy as well as the values in each node.
    const nlohmann::json nodes = {{{"translation", {1, 0, 0}}, {"children", {1}}},
                                  {{"mesh", 0}, {"rotation", {0, 0, 1, 0}}, {"scale", {0.5, 0.5, 0.5}}}};
    write_gltf(path("placed.gltf"), {{"panel", grid(destination_uv), {}, 0}}, no_material, nlohmann::json::array(),
               nlohmann::json::array(), {}, {{"nodes", nodes}});
    for (const std::string saved_name : {"saved.gltf", "saved.glb"}) {
        SCOPED_TRACE(saved_name);
        const CommandResult result = ovelline(
            {"bake", "-q", "source.obj", "placed.gltf", "--size", "32x32", "-o", "out.png", "--save", saved_name});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<formats::ModelObject> before, after;
        std::string error;
        // Loading applies the nodes, so equal vertices here mean that stored vertices and nodes
        // still fit together after saving.
        ASSERT_TRUE(formats::load_model(path("placed.gltf").string(), before, error)) << error;
        ASSERT_TRUE(formats::load_model(path(saved_name).string(), after, error)) << error;
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(before[0].mesh.vertices == after[0].mesh.vertices) << "the same world positions";
        // Traced by hand: the grid's second corner (1, 0, 0.5) is scaled to (0.5, 0, 0.25), turned
        // to (-0.5, 0, 0.25) and moved by 1 in x. It catches a loader that ignores the nodes,
        // which comparing the two files alone would not.
        EXPECT_EQ(before[0].mesh.vertices[1], (Vec3{0.5f, 0, 0.25f}));
    }
    // The .gltf's nodes as they were; its buffer (a data URI now) as it was.
    const nlohmann::json saved = nlohmann::json::parse(read_text(path("saved.gltf")));
    EXPECT_EQ(saved["nodes"], nodes);
    std::string buffer = saved["buffers"][0]["uri"];
    const std::string original = read_text(path("placed.bin"));
    // The base64 text starts after the comma of the data URI. Equal text means the vertices were
    // saved as stored; had the placement been worked into them, the kept nodes would apply it a
    // second time.
    EXPECT_EQ(buffer.substr(buffer.find(',') + 1), test_base64(original));
}

TEST_F(ObjectTransformsTest, AcLocAndRotPlaceTheDestinationThroughItsGroup) {
    write_ac(path("plain.ac"), {{"panel", grid(destination_uv), ""}});
    // A group turned by 90 degrees about z (rot row by row) and moved, its kid
    // moved too: the kid holds the inverse of both.
    const std::vector<Polygon> stored = stored_as(
        grid(destination_uv),
        [](Vec3 p) {
            // The kid's loc applies first, then the group's rot, then the group's loc. The plain
            // point (4, 1, 0.5) is stored as (1, -2, -0.5): the kid's loc gives (1, -2, 0.5), the
            // rot (2, 1, 0.5) and the group's loc (4, 1, 0.5).
            return Vec3{p[1], 2 - p[0], p[2] - 1};
        },
        false);
    write_ac(path("unplaced.ac"), {{"panel", stored, ""}});
    std::string text = read_text(path("unplaced.ac"));
    // The 20 and, below, the 13 are the lengths of the texts searched for and must follow any
    // change to them. If write_ac laid its lines out differently, find would return npos and
    // replace would throw. The world's one kid is now the group, and the group's one kid the
    // panel.
    text.replace(text.find("OBJECT world\nkids 1\n"), 20,
                 "OBJECT world\nkids 1\nOBJECT group\nrot 0 -1 0 1 0 0 0 0 1\nloc 2 0 0\nkids 1\n");
    text.replace(text.find("name \"panel\"\n"), 13, "name \"panel\"\nloc 0 0 1\n");
    write_text(path("placed.ac"), text);
    const std::string expected = bake("plain.ac", "plain.tga");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(bake("placed.ac", "placed.tga") == expected);
    EXPECT_FALSE(bake("unplaced.ac", "unplaced.tga") == expected);
}

TEST_F(ObjectTransformsTest, AMeshOfTwoNodesGivesOneObjectPerNodePickedByName) {
    write_gltf(path("plain.gltf"), {{"panel", grid(destination_uv), {}, 0}}, no_material, nlohmann::json::array(),
               nlohmann::json::array(), {}, {{"nodes", {{{"mesh", 0}}}}});
    const std::string expected = bake("plain.gltf", "plain.tga");
    // Both nodes show mesh 0 and both are roots of the scene. The first is named and turned by a
    // half turn; the second has no name and is picked by its index, as node1.
    write_gltf(path("twice.gltf"), {{"panel", grid(destination_uv), {}, 0}}, no_material, nlohmann::json::array(),
               nlohmann::json::array(), {},
               {{"nodes", {{{"name", "far"}, {"mesh", 0}, {"rotation", {0, 0, 1, 0}}}, {{"mesh", 0}}}},
                {"scenes", {{{"nodes", {0, 1}}}}}});
    // The plug-in centres what it pairs, so only the turned copy bakes otherwise.
    EXPECT_TRUE(bake("twice.gltf#node1", "near.tga") == expected);
    EXPECT_FALSE(bake("twice.gltf#far", "far.tga") == expected);

    // Without #NAME the choice is open, so the command ends with status 2 and offers the very
    // names used above.
    const CommandResult whole = ovelline({"bake", "-q", "source.obj", "twice.gltf", "-o", "out.tga"});
    EXPECT_EQ(whole.status, 2);
    EXPECT_NE(whole.err.find("twice.gltf holds several objects; pick one with twice.gltf#NAME, where NAME is one of "
                             "'far', 'node1'"),
              std::string::npos)
        << whole.err;
}

// One mesh of two primitives, left and right halves of the grid, with
// materials 0 and 1.
void write_two_material_panel(const fs::path &file, const std::vector<Polygon> &left, const std::vector<Polygon> &right,
                              const nlohmann::json &materials, const nlohmann::json &textures,
                              const nlohmann::json &images) {
    // The attribute numbers rely on the order in which write_gltf lays out its data: positions,
    // then texture coordinates, for left and then for right. If that order changes, these numbers
    // must change too.
    const nlohmann::json primitives = {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"material", 0}},
                                       {{"attributes", {{"POSITION", 2}, {"TEXCOORD_0", 3}}}, {"material", 1}}};
    // The two meshes are passed for the sake of their vertex data; the meshes entry in the last
    // argument joins them into the single mesh "panel".
    write_gltf(file, {{"left", left, {}, 0}, {"right", right, {}, 1}}, materials, textures, images, {},
               {{"meshes", {{{"name", "panel"}, {"primitives", primitives}}}},
                {"nodes", {{{"mesh", 0}}}},
                {"scenes", {{{"nodes", {0}}}}}});
}

TEST_F(ObjectTransformsTest, EachMaterialOfASourceBakesFromItsOwnTexture) {
    // Despite their names both images are patterned paintings that differ in green and blue only:
    // their pixels (0, 0) are (0, 90, 90) and (0, 180, 180).
    write_png(path("red.png"), painting(32, 90));
    write_png(path("blue.png"), painting(32, 180));
    const nlohmann::json materials = {
        {{"name", "red"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
        {{"name", "blue"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}}};
    write_two_material_panel(path("source.gltf"), grid(source_uv, 0, 2), grid(source_uv, 2, 4), materials,
                             {{{"source", 0}}, {{"source", 1}}}, {{{"uri", "red.png"}}, {{"uri", "blue.png"}}});
    // The reference: the same halves as two separate models, each naming its own image.
    write_obj(path("left.obj"), grid(source_uv, 0, 2), "red.png");
    write_obj(path("right.obj"), grid(source_uv, 2, 4), "blue.png");
    write_obj(path("destination.obj"), grid(destination_uv));

    // The sources come first and the destination last, as the command line expects them. Each call
    // needs its own output name only to keep the files apart, since the bytes are returned.
    auto bake_from = [&](const std::vector<std::string> &sources, const std::string &output) {
        std::vector<std::string> arguments{"bake", "-q"};
        arguments.insert(arguments.end(), sources.begin(), sources.end());
        arguments.insert(arguments.end(), {"destination.obj", "--size", "32x32", "-o", output});
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return read_text(path(output));
    };
    const std::string expected = bake_from({"left.obj", "right.obj"}, "expected.tga");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(bake_from({"source.gltf#panel/red", "source.gltf#panel/blue"}, "parts.tga") == expected);
    // The right half from the left half's texture, as it once was, differs.
    write_obj(path("right_in_red.obj"), grid(source_uv, 2, 4), "red.png");
    // Proves that the comparison above can tell the two textures apart.
    EXPECT_FALSE(bake_from({"left.obj", "right_in_red.obj"}, "wrong.tga") == expected);

    const CommandResult whole = ovelline({"bake", "-q", "source.gltf", "destination.obj", "-o", "out.tga"});
    EXPECT_EQ(whole.status, 2);
    EXPECT_NE(whole.err.find("NAME is one of 'panel/red', 'panel/blue'"), std::string::npos) << whole.err;
}

TEST_F(ObjectTransformsTest, EachMaterialOfADestinationGetsItsOwnBakeAndSavedTexture) {
    // Neither material has a texture to begin with, so a baseColorTexture in the saved model can
    // only come from the bake.
    const nlohmann::json materials = {
        {{"name", "front"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}},
        {{"name", "back"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0, 0, 1, 1}}}}}};
    write_two_material_panel(path("destination.gltf"), grid(destination_uv, 0, 2), grid(destination_uv, 2, 4),
                             materials, nlohmann::json::array(), nlohmann::json::array());
    // The same triangles as the first primitive, for a bake without the second one in the file.
    write_obj(path("front.obj"), grid(destination_uv, 0, 2));

    // A part bakes as the same faces alone.
    const CommandResult part = ovelline({"bake", "-q", "source.obj", "destination.gltf#panel/front", "--size", "32x32",
                                         "-o", "front.png", "--save", "saved.gltf"});
    ASSERT_EQ(part.status, 0) << part.err;
    const CommandResult alone =
        ovelline({"bake", "-q", "source.obj", "front.obj", "--size", "32x32", "-o", "alone.png"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // Decoded pixels are compared, not the PNG files.
    EXPECT_TRUE(load_image(path("front.png")).pixels == load_image(path("alone.png")).pixels);

    // The saved model names the bake in the material "front" only.
    const nlohmann::json saved = nlohmann::json::parse(read_text(path("saved.gltf")));
    ASSERT_EQ(saved["meshes"][0]["primitives"].size(), 2u);
    // Each material is reached through its primitive's index, so the check holds even if saving
    // reorders or adds materials.
    const nlohmann::json &front = saved["materials"][saved["meshes"][0]["primitives"][0]["material"].get<int>()];
    const nlohmann::json &back = saved["materials"][saved["meshes"][0]["primitives"][1]["material"].get<int>()];
    EXPECT_EQ(front["name"], "front");
    EXPECT_EQ(back["name"], "back");
    ASSERT_TRUE(front["pbrMetallicRoughness"].contains("baseColorTexture")) << front.dump();
    EXPECT_FALSE(back["pbrMetallicRoughness"].contains("baseColorTexture")) << back.dump();
    // glTF goes from material to texture to image by index; both steps are followed because
    // neither number need equal the other.
    const int image =
        saved["textures"][front["pbrMetallicRoughness"]["baseColorTexture"]["index"].get<int>()]["source"];
    EXPECT_EQ(saved["images"][image]["uri"], "saved_basecolor.png");
    EXPECT_TRUE(load_image(path("saved_basecolor.png")).pixels == load_image(path("front.png")).pixels);
    // Nodes and geometry stay the file's own.
    const nlohmann::json original = nlohmann::json::parse(read_text(path("destination.gltf")));
    EXPECT_EQ(saved["nodes"], original["nodes"]);
    std::vector<formats::ModelObject> before, after;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("destination.gltf").string(), before, error)) << error;
    ASSERT_TRUE(formats::load_model(path("saved.gltf").string(), after, error)) << error;
    // Each file loads as one object per material, in the same order, so the loop can compare them
    // index by index. This must be an ASSERT: with fewer objects in after, the loop would read
    // past its end.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].mesh.name, after[i].mesh.name);
        EXPECT_TRUE(before[i].mesh.vertices == after[i].mesh.vertices);
    }
}

TEST_F(ObjectTransformsTest, AllObjectsBakesEachMaterialIntoItsOwnOutputAndMaterial) {
    write_png(path("red.png"), painting(32, 90));
    write_png(path("blue.png"), painting(32, 180));
    const nlohmann::json textured = {
        {{"name", "red"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
        {{"name", "blue"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}}};
    write_two_material_panel(path("source.gltf"), grid(source_uv, 0, 2), grid(source_uv, 2, 4), textured,
                             {{{"source", 0}}, {{"source", 1}}}, {{{"uri", "red.png"}}, {{"uri", "blue.png"}}});
    // The destination repeats the source's mesh and material names, so both files hold 'panel/red'
    // and 'panel/blue'. Its materials start without textures.
    const nlohmann::json plain = {{{"name", "red"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}},
                                  {{"name", "blue"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}}};
    write_two_material_panel(path("destination.gltf"), grid(destination_uv, 0, 2), grid(destination_uv, 2, 4), plain,
                             nlohmann::json::array(), nlohmann::json::array());

    const CommandResult result = ovelline({"bake", "-q", "--all-objects", "source.gltf", "destination.gltf", "--size",
                                           "32x32", "-o", "out.png", "--save", "out.glb"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The whole error stream is compared, so these lines must appear in this order even with -q,
    // and nothing besides them.
    EXPECT_EQ(result.err,
              "ovelline: object 'panel/red': baked into out_panel_red.png\n"
              "ovelline: object 'panel/blue': baked into out_panel_blue.png\n"
              "ovelline: 2 objects' textures saved in out.glb\n");
    // If one bake were written to both files, each saved texture could still match its output in
    // the loop below; this rules that out.
    EXPECT_FALSE(load_image(path("out_panel_red.png")).pixels == load_image(path("out_panel_blue.png")).pixels);
    std::vector<formats::ModelObject> saved;
    std::string error;
    ASSERT_TRUE(formats::load_model(path("out.glb").string(), saved, error)) << error;
    ASSERT_EQ(saved.size(), 2u);
    for (const formats::ModelObject &object : saved) {
        SCOPED_TRACE(object.mesh.name);
        ASSERT_TRUE(object.embedded_texture.has_value());
        std::string output = "out_" + object.mesh.name + ".png";
        // The output name has '_' where the object name has '/': 'panel/red' is looked up as
        // out_panel_red.png. Only the first slash is replaced, which is enough for these names.
        output.replace(output.find('/'), 1, "_");
        EXPECT_TRUE(object.embedded_texture->pixels == load_image(path(output)).pixels);
    }
}

TEST_F(ObjectTransformsTest, ObjectsWithoutTextureCoordinatesAreRefusedNamingThem) {
    // The face gives vertex numbers only, with no vt lines, so the model loads with positions but
    // no texture coordinates.
    write_text(path("bare.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    // This meshes entry leaves TEXCOORD_0 out, so the coordinates passed with the grid below are
    // not used by any primitive.
    const nlohmann::json positions_only = {
        {"meshes", {{{"name", "bare"}, {"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}}};
    write_gltf(path("bare.gltf"), {{"bare", grid(destination_uv), {}, 0}}, no_material, nlohmann::json::array(),
               nlohmann::json::array(), {}, positions_only);
    // As AC3D writes an untextured model: every ref at 0 0.
    write_ac(path("flat.ac"), {{"flat",
                                stored_as(
                                    grid([](float, float) {
                                        // These coordinates exist but span no area, which is a
                                        // different case from having none and gets its own
                                        // message.
                                        return Vec2{0, 0};
                                    }),
                                    [](Vec3 p) { return p; }, false),
                                ""}});
    // objects holds the arguments that follow bake, options included; message is the part of the
    // error between the program's name and the common advice on unwrapping. In the last case the
    // bare model is the source, so the message speaks of sampling and not of baking into it.
    struct Case {
        std::vector<std::string> objects;
        std::string message;
    } cases[] = {
        {{"source.obj", "flat.ac"},
         "flat.ac: the object 'flat' has no UV layout: every corner has the same texture "
         "coordinates (0, 0), so there is nothing to bake its texture into"},
        {{"source.obj", "bare.gltf"},
         "bare.gltf: the object 'bare' has no texture coordinates (UV layout), so there "
         "is nothing to bake its texture into"},
        {{"source.obj", "bare.obj"},
         "bare.obj: the object 'bare' has no texture coordinates (UV layout), so there is "
         "nothing to bake its texture into"},
        {{"bare.obj", "--texture", "painting.png", "source.obj"},
         "bare.obj: the object 'bare' has no texture coordinates (UV layout), so there is nothing to sample its "
         "texture by"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Being quiet must not silence a refusal: the error has to read the same with -q and
        // without it.
        for (const bool quiet : {true, false}) {
            std::vector<std::string> arguments{"bake"};
            if (quiet)
                arguments.push_back("-q");
            arguments.insert(arguments.end(), c.objects.begin(), c.objects.end());
            arguments.insert(arguments.end(), {"--size", "16x16", "-o", "out.png"});
            const CommandResult result = ovelline(arguments);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err,
                      "ovelline: " + c.message + "; unwrap it (in Blender: UV > Unwrap) and export it with its UVs\n");
            // A refused bake leaves no output behind. The runs share this one name, so a file left
            // by an earlier run would fail the later ones as well.
            EXPECT_FALSE(fs::exists(path("out.png")));
        }
    }
}

} // namespace
} // namespace cli_test
