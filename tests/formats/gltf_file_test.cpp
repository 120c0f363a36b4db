/*
 * Checks how glTF files load into model objects, which broken files are refused and with what
 * message, and that a file saved with new textures loads back with the same parts. The tests build
 * JSON text from one of two templates, write it to a scratch folder and hand its path to
 * formats::load_model, then look at the objects or at the error text. Several tests first edit the
 * template by searching for an exact piece of its text, so the spacing and order of the JSON
 * matter. Byte offsets and lengths in the JSON are written by hand and must be changed together
 * with the vectors that fill the buffer.
 */
#include "formats/gltf_writer.h"
#include "formats/model_file.h"
#include "scratch_folder.h"
#include "test_images.h"

#include <cstring>

using formats::ModelObject;
using GltfFile = ScratchFolder;

namespace {

// Copies the values' memory as it lies, so T must be a plain type without pointers or padding,
// such as the float and std::uint16_t used here. The result may contain zero bytes and must be
// handled by its size, not as a C string.
template <typename T>
std::string bytes_of(const std::vector<T> &values) {
    return std::string(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(T));
}

// A quad of two indexed triangles (mesh "quad", TEXCOORD_0, base colour texture
// from imageJson) and a non-indexed triangle of an unnamed mesh, the data in
// one buffer given by bufferUri.
std::string two_meshes(const std::string &buffer_uri, std::size_t buffer_length, const std::string &image_json) {
    // The views follow each other without gaps: 4 positions of 12 bytes (48), 4 texture
    // coordinates of 8 (32 from offset 48), 6 indices of 2 (12 from 80) and 3 positions of 12 (36
    // from 92), 128 bytes in all. The error tests rely on these tight lengths: a count one higher
    // no longer fits.
    return R"({
  "asset": {"version": "2.0"},
  "buffers": [{"uri": ")" +
           buffer_uri + R"(", "byteLength": )" + std::to_string(buffer_length) + R"(}],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48},
    {"buffer": 0, "byteOffset": 48, "byteLength": 32},
    {"buffer": 0, "byteOffset": 80, "byteLength": 12},
    {"buffer": 0, "byteOffset": 92, "byteLength": 36}
  ],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 3, "componentType": 5126, "count": 3, "type": "VEC3"}
  ],
  "images": [)" +
           image_json + R"(],
  "textures": [{"source": 0}],
  "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
  "meshes": [
    {"name": "quad", "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]},
    {"primitives": [{"attributes": {"POSITION": 3}}]}
  ]
})";
}

// Joins the arrays in the order the buffer views of two_meshes expect. A changed element count or
// type here shifts the offsets of what follows and needs the same change in the JSON.
std::string two_meshes_buffer() {
    const std::vector<float> positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    // 0.25 and its flip 0.75 are exact as floats, while 0.9 is not. That is why the checks on the
    // flipped 0.9 repeat the subtraction instead of naming 0.1.
    const std::vector<float> texcoords = {0.125f, 0.25f, 0.875f, 0.25f, 0.875f, 0.9f, 0.125f, 0.9f};
    const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    const std::vector<float> triangle = {5, 5, 5, 6, 5, 5, 5, 6, 5};
    return bytes_of(positions) + bytes_of(texcoords) + bytes_of(indices) + bytes_of(triangle);
}

} // namespace

// Loads a file with an external buffer and an external image. The image itself is never written,
// so a texture that is a path must load without its file being present.
TEST_F(GltfFile, MeshesBecomeObjectsWithVFlipped) {
    const std::string buffer = two_meshes_buffer();
    write("scene.bin", buffer);
    const std::string file =
        write("scene.gltf", two_meshes("scene.bin", buffer.size(), R"({"uri": "maps/base%20colour.png"})"));
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(2u, objects.size());

    const host::Mesh &quad = objects[0].mesh;
    EXPECT_EQ("quad", quad.name);
    EXPECT_EQ((std::vector<std::array<float, 3>>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}), quad.vertices);
    // The six indices 0 1 2 0 2 3 are cut into threes, so the second face has corners 0, 2 and 3.
    // The corner counts are asserted before they are indexed, since a short vector would otherwise
    // be read past its end.
    ASSERT_EQ(2u, quad.faces.size());
    ASSERT_EQ(3u, quad.faces[1].corners.size());
    EXPECT_EQ(0, quad.faces[1].corners[0].vertex);
    EXPECT_EQ(2, quad.faces[1].corners[1].vertex);
    EXPECT_EQ(3, quad.faces[1].corners[2].vertex);
    EXPECT_EQ(0.875f, quad.faces[1].corners[1].tx);
    // Corner 1 of the second face is vertex 2, whose stored V is 0.9. Loading turns V into 1 - V,
    // and the same float subtraction here gives the same rounding, so an exact comparison holds.
    EXPECT_EQ(1.0f - 0.9f, quad.faces[1].corners[1].ty);
    EXPECT_EQ(0.75f, quad.faces[0].corners[0].ty);
    EXPECT_EQ(0, quad.faces[0].flags);
    // The quad lies in the plane z = 0 and its corners run counter-clockwise seen from +z, so the
    // normal is (0, 0, 1).
    EXPECT_EQ(1.0f, quad.faces[0].normal[2]);
    // The %20 of the URI is decoded to a space, and the relative path is resolved against the
    // folder of the .gltf file.
    EXPECT_EQ(path("maps/base colour.png"), objects[0].texture);
    EXPECT_FALSE(objects[0].embedded_texture);

    // A mesh without a name is called after its index in the file, here 1.
    EXPECT_EQ("mesh1", objects[1].mesh.name);
    EXPECT_EQ(3u, objects[1].mesh.vertices.size());
    ASSERT_EQ(1u, objects[1].mesh.faces.size());
    // A primitive without TEXCOORD_0 still gets texture coordinates in its corners. U is 0 there.
    EXPECT_EQ(0.0f, objects[1].mesh.faces[0].corners[2].tx);
    EXPECT_TRUE(objects[1].texture.empty());
}

// Here both the buffer and the image are data URIs, so the model loads from a single file. An
// embedded image arrives as decoded pixels and leaves the texture path empty.
TEST_F(GltfFile, EmbeddedImageIsDecodedBottomRowFirst) {
    const std::string buffer = two_meshes_buffer();
    // 1 x 2 pixels: red on top, blue below.
    const std::string png = test_images::encode(test_images::Kind::png, 1, 2, 3, {255, 0, 0, 0, 0, 255});
    const std::string file =
        write("embedded.gltf",
              two_meshes("data:application/octet-stream;base64," + test_images::base64(buffer), buffer.size(),
                         R"({"uri": "data:image/png;base64,)" + test_images::base64(png) + "\"}"));
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(2u, objects.size());
    EXPECT_TRUE(objects[0].texture.empty());
    ASSERT_TRUE(objects[0].embedded_texture);
    EXPECT_EQ(1, objects[0].embedded_texture->width);
    EXPECT_EQ(2, objects[0].embedded_texture->height);
    EXPECT_EQ(3, objects[0].embedded_texture->depth);
    // The rows are swapped while the bytes of a pixel keep their order: blue (0, 0, 255) from the
    // bottom row comes first, then red (255, 0, 0). Rows of 3 bytes follow each other without
    // padding.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 255, 255, 0, 0}), objects[0].embedded_texture->pixels);
    EXPECT_EQ(1.0f - 0.25f, objects[0].mesh.faces[0].corners[1].ty);
}

// Each broken file differs from a good one in one place, so that the message can be tied to one
// check. Messages start with the file's path and, for faults in the data, name the mesh, the
// primitive and mostly the accessor.
TEST_F(GltfFile, InconsistentFilesAreRefusedNamingTheFile) {
    const std::string buffer = two_meshes_buffer();
    write("scene.bin", buffer);
    const std::string good = two_meshes("scene.bin", buffer.size(), R"({"uri": "skin.png"})");
    // Changes the first match in a copy and leaves the good text alone. The piece must occur in
    // the template: with no match, replace gets npos and throws std::out_of_range, which fails the
    // test instead of passing an unchanged file.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The numbers are chosen to break one limit each. 5 positions need 60 bytes of a 48 byte view;
    // 4000000000 indices need 8000000000 bytes, a product that does not fit in 32 bits; 92 + 40 is
    // 132, past the 128 byte buffer. Two positions do fit their view, so that case gets as far as
    // the comparison with the 4 texture coordinates.
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"count past the view", replaced(R"("count": 4, "type": "VEC3")", R"("count": 5, "type": "VEC3")"),
         "mesh 0 primitive 0: POSITION accessor 0: its 5 elements do not fit in its buffer view"},
        {"huge count", replaced(R"("count": 6, )", R"("count": 4000000000, )"),
         "mesh 0 primitive 0: index accessor 2: its 4000000000 elements do not fit in its buffer view"},
        {"view past the buffer",
         replaced(R"("byteOffset": 92, "byteLength": 36)", R"("byteOffset": 92, "byteLength": 40)"),
         "mesh 1 primitive 0: POSITION accessor 3: its buffer view lies outside its buffer"},
        {"index past the positions", replaced(R"("count": 4, "type": "VEC3")", R"("count": 2, "type": "VEC3")"),
         "mesh 0 primitive 0: TEXCOORD has 4 elements for 2 positions"},
        {"not json", "{ this is not json", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("bad.gltf", c.text);
        std::vector<ModelObject> objects;
        std::string error;
        EXPECT_FALSE(formats::load_model(file, objects, error));
        // rfind with position 0 can match only at the start, so this is a test for a prefix. The
        // JSON case has an empty message and thereby requires just the path and the colon, leaving
        // the parser's wording free.
        EXPECT_EQ(0u, error.rfind(file + ": " + c.message, 0)) << error;
    }

    // Index values past the positions.
    std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 7};
    // Offset 80 is where the index view starts, and 12 bytes are its six 16-bit indices. Only the
    // last one changes, from 3 to 7, while the valid range for 4 positions is 0 to 3.
    std::string bad_indices = buffer;
    std::memcpy(&bad_indices[80], indices.data(), 12);
    // The good JSON names scene.bin, so overwriting that file is enough to make it load the bad
    // indices.
    write("scene.bin", bad_indices);
    const std::string file = write("bad.gltf", good);
    std::vector<ModelObject> objects;
    std::string error;
    EXPECT_FALSE(formats::load_model(file, objects, error));
    EXPECT_EQ(file + ": mesh 0 primitive 0: index 7 is out of range (4 positions)", error);
}

namespace {

// One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) in mesh "tri", its buffer a data
// URI, then the members given (nodes, scenes, more meshes or materials).
std::string triangle_gltf(const std::string &members) {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> texcoords = {0, 0, 1, 0, 0, 1};
    const std::string buffer = bytes_of(positions) + bytes_of(texcoords);
    // 9 floats of positions fill 36 bytes and 6 floats of texture coordinates 24, which gives the
    // byteLength of 60. With no indices, the three vertices form the one face in stored order.
    return R"({
  "asset": {"version": "2.0"},
  "buffers": [{"uri": "data:application/octet-stream;base64,)" +
           test_images::base64(buffer) + R"(", "byteLength": 60}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}
  ],
  "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}}]}])" +
           (members.empty() ? "" : ",\n  " + members) + "\n}";
}

using Positions = std::vector<std::array<float, 3>>;

} // namespace

// Compares the placed vertices, names and corner order for one triangle under different node
// setups. The cases without scenes show that nodes place their meshes there too.
TEST_F(GltfFile, NodesPlaceTheirMeshesThroughTheirParents) {
    struct Object {
        std::string name;
        Positions vertices;
        std::vector<int> first_face; // its corners' vertices
    };
    // In the second case (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z to (0, 2, 0)
    // and moved to (1, 4, 3). In the parent chain (0, 0, 0) is first moved to (0, 1, 0), then
    // turned 180 degrees to (0, -1, 0), then moved to (10, -1, 0). Any other order of steps gives
    // different vertices. The object keeps the mesh's name while one node places it; with several,
    // the node's name or its index is used.
    struct Case {
        const char *what;
        std::string members;
        std::vector<Object> objects;
    } cases[] = {
        {"no node: as stored", "", {{"tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}}}},
        {"translation, rotation, scale: T * R * S",
         R"("nodes": [{"mesh": 0, "translation": [1, 2, 3], "rotation": [0, 0, 0.70710678, 0.70710678],
                       "scale": [2, 2, 2]}], "scenes": [{"nodes": [0]}])",
         {{"tri", {{1, 2, 3}, {1, 4, 3}, {-1, 2, 3}}, {0, 1, 2}}}},
        {"a matrix, column by column",
         R"("nodes": [{"mesh": 0, "matrix": [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1]}])",
         {{"tri", {{5, 0, 0}, {5, 1, 0}, {4, 0, 0}}, {0, 1, 2}}}},
        {"a parent chain: the parent's placement of the child's",
         R"("nodes": [{"translation": [10, 0, 0], "children": [1]}, {"rotation": [0, 0, 1, 0], "children": [2]},
                      {"mesh": 0, "translation": [0, 1, 0]}], "scenes": [{"nodes": [0]}], "scene": 0)",
         {{"tri", {{10, -1, 0}, {9, -1, 0}, {10, -2, 0}}, {0, 1, 2}}}},
        {"a mesh of two nodes: one object per node, named by it",
         R"("nodes": [{"name": "left", "mesh": 0, "translation": [-1, 0, 0]}, {"mesh": 0, "translation": [0, 0, 4]}],
            "scenes": [{"nodes": [0, 1]}])",
         {{"left", {{-1, 0, 0}, {0, 0, 0}, {-1, 1, 0}}, {0, 1, 2}},
          {"node1", {{0, 0, 4}, {1, 0, 4}, {0, 1, 4}}, {0, 1, 2}}}},
        {"a mirror: the corners reversed",
         R"("nodes": [{"mesh": 0, "scale": [-1, 1, 1]}])",
         {{"tri", {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, {2, 1, 0}}}},
        {"a skinned mesh lies as stored, whatever its node",
         R"("nodes": [{"mesh": 0, "skin": 0, "translation": [5, 0, 0]}, {"name": "joint"}],
            "skins": [{"joints": [1]}], "scenes": [{"nodes": [0, 1]}])",
         {{"tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}}}},
        {"only the default scene's nodes place",
         R"("nodes": [{"mesh": 0, "translation": [7, 0, 0]}, {"mesh": 0, "translation": [0, 7, 0]}],
            "scenes": [{"nodes": [0]}, {"nodes": [1]}], "scene": 1)",
         {{"tri", {{0, 7, 0}, {1, 7, 0}, {0, 8, 0}}, {0, 1, 2}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("placed.gltf", triangle_gltf(c.members));
        std::vector<ModelObject> objects;
        std::string error;
        ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
        // The counts are asserted before the loops, because both lists are read with the same
        // indices.
        ASSERT_EQ(c.objects.size(), objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(c.objects[i].name, objects[i].mesh.name);
            ASSERT_EQ(c.objects[i].vertices.size(), objects[i].mesh.vertices.size());
            for (std::size_t v = 0; v < objects[i].mesh.vertices.size(); ++v)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(c.objects[i].vertices[v][k], objects[i].mesh.vertices[v][k], 1e-6)
                        << "vertex " << v << " axis " << k;
            ASSERT_EQ(1u, objects[i].mesh.faces.size());
            std::vector<int> corners;
            for (const host::Corner &corner : objects[i].mesh.faces[0].corners)
                corners.push_back(corner.vertex);
            EXPECT_EQ(c.objects[i].first_face, corners);
            // Every placement in the table leaves the triangle facing +z. For the mirror this
            // holds because its corners are reversed: scaling x by -1 alone would turn the winding
            // round and the normal to -z.
            EXPECT_NEAR(1.0f, objects[i].mesh.faces[0].normal[2], 1e-6) << "faces the way it did";
        }
    }
}

// These hierarchies must make the load fail with exactly the expected message, not merely a
// matching start.
TEST_F(GltfFile, BrokenNodeHierarchiesAreRefusedNamingTheNode) {
    // In the cycle, node 0 leads to 1 and back to 0, so node 0 is the one reported. A quaternion
    // of length 0 cannot be normalised to a rotation. 1e300 fits a double but not a float, whose
    // largest value is about 3.4e38, so the range has to be checked on the placed position.
    struct Case {
        const char *what;
        std::string members;
        const char *message;
    } cases[] = {
        {"a cycle", R"("nodes": [{"children": [1]}, {"mesh": 0, "children": [0]}], "scenes": [{"nodes": [0]}])",
         "node 0: is reached twice in the node hierarchy (a node has one parent, and no cycle)"},
        {"a missing child", R"("nodes": [{"mesh": 0, "children": [7]}])",
         "node 0: names child node 7, which does not exist"},
        {"a rotation of length 0", R"("nodes": [{"mesh": 0, "rotation": [0, 0, 0, 0]}])",
         "node 0: its rotation is not a unit quaternion"},
        {"a placement past the floats", R"("nodes": [{"mesh": 0, "scale": [1e300, 1, 1]}])",
         "node 0: its transform places a position of mesh 0 out of the range of floats"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("broken.gltf", triangle_gltf(c.members));
        std::vector<ModelObject> objects;
        std::string error;
        EXPECT_FALSE(formats::load_model(file, objects, error));
        EXPECT_EQ(file + ": " + c.message, error);
    }
}

// Primitives of one mesh are grouped by material, in the order in which each material first
// appears. With more than one group the object is named mesh/material, using "material" and the
// index for a material without a name.
TEST_F(GltfFile, EachMaterialOfAMeshIsAnObjectOfItsOwn) {
    // The triangle twice in one mesh: materials 1 and 0, then 1 again; a
    // primitive without one; a second mesh of one material keeps its name.
    const std::string members = R"("images": [{"uri": "a.png"}, {"uri": "b.png"}],
  "textures": [{"source": 0}, {"source": 1}],
  "materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}}],
  "nodes": [{"mesh": 1}, {"mesh": 2, "translation": [0, 0, 1]}], "scenes": [{"nodes": [0, 1]}])";
    std::string text = triangle_gltf(members);
    // Left open on purpose: the closing brace of the primitive is missing, so that a material can
    // be appended before it.
    const std::string plain = R"({"attributes": {"POSITION": 0, "TEXCOORD_0": 1})";
    // The first "]}]" in the text ends the primitives, the mesh and the mesh list of the template.
    // Replacing it adds two more meshes, "panel" and "lid", to that list.
    text.replace(text.find("]}]"), 3,
                 "]}, {\"name\": \"panel\", \"primitives\": [" + plain + ", \"material\": 1}, " + plain +
                     ", \"material\": 0}, " + plain + ", \"material\": 1}, " + plain +
                     "}]}, {\"name\": \"lid\", \"primitives\": [" + plain + ", \"material\": 0}, " + plain +
                     ", \"material\": 0}]}]");
    const std::string file = write("parts.gltf", text);
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    // Panel's materials come as 1, 0, 1, none: the two primitives of material 1 join into one
    // object of 2 faces, ahead of "paint". Lid uses material 0 twice, so it stays one object under
    // its plain name. No node refers to "tri", yet it is still loaded.
    struct Expected {
        const char *name;
        std::size_t faces;
        std::string texture;
    } expected[] = {{"tri", 1, ""},
                    {"panel/material1", 2, path("b.png")},
                    {"panel/paint", 1, path("a.png")},
                    {"panel/no material", 1, ""},
                    {"lid", 2, path("a.png")}};
    ASSERT_EQ(std::size(expected), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, objects[i].mesh.name);
        EXPECT_EQ(expected[i].faces, objects[i].mesh.faces.size());
        EXPECT_EQ(expected[i].texture, objects[i].texture);
        EXPECT_EQ(0u, objects[i].faces_without_texcoords);
    }
    // The stored z is 0; the 1 comes from the translation of the node that places "lid".
    EXPECT_EQ(1.0f, objects[4].mesh.vertices[0][2]);
}

// One copy of 40000000 positions would be under the limit of 67108864, but two make 80000000. The
// count also does not fit its 36 byte view, so the expected message shows that the limit is
// checked before that.
TEST_F(GltfFile, CopiesOfAMeshPastTheLimitAreRefusedBeforeTheyAreMade) {
    // 40 million positions declared (the buffer holds 3), placed by two
    // nodes: refused by their count before anything is copied.
    std::string text = triangle_gltf(R"("nodes": [{"mesh": 0}, {"mesh": 0}])");
    // 26 is the length of the piece searched for. A change to one needs a change to the other, or
    // the JSON is cut in the wrong place.
    text.replace(text.find(R"("count": 3, "type": "VEC3")"), 26, R"("count": 40000000, "type": "VEC3")");
    const std::string file = write("copies.gltf", text);
    std::vector<ModelObject> objects;
    std::string error;
    EXPECT_FALSE(formats::load_model(file, objects, error));
    EXPECT_EQ(file + ": its nodes place 80000000 positions, copies of its meshes, more than the 67108864 supported",
              error);
}

// A negative scale along one axis reverses the corners, and the separate coordinate list of
// another texture has to be reversed with them, or it would belong to the wrong vertices.
TEST_F(GltfFile, AMirroringNodeReversesEveryCoordinateSetWithTheCorners) {
    // TEXCOORD_1 holds what TEXCOORD_0 does; the occlusion texture reads it.
    std::string text = triangle_gltf(R"("images": [{"uri": "a.png"}], "textures": [{"source": 0}],
  "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}},
                 "occlusionTexture": {"index": 0, "texCoord": 1}}],
  "nodes": [{"mesh": 0, "scale": [1, 1, -1]}])");
    // The 20 characters replaced run from TEXCOORD_0 to the end of the mesh list, so the new text
    // has to close the same brackets again. Both sets read accessor 1, which lets the test compare
    // them corner by corner.
    text.replace(text.find(R"("TEXCOORD_0": 1}}]}])"), 20, R"("TEXCOORD_0": 1, "TEXCOORD_1": 1}, "material": 0}]}])");
    const std::string file = write("mirrored.gltf", text);
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    const host::Face &face = objects[0].mesh.faces.at(0);
    // Corner 0 is now vertex 2, which proves the reversal took place. Without this check the
    // comparison below would also hold if neither list had been reversed.
    EXPECT_EQ(2, face.corners[0].vertex);
    const formats::MaterialTexture *occlusion = nullptr;
    for (const formats::MaterialTexture &texture : objects[0].textures)
        if (texture.channel == "occlusion")
            occlusion = &texture;
    ASSERT_NE(nullptr, occlusion);
    ASSERT_EQ(3u, occlusion->texcoords.size());
    // Vertex 2 has stored coordinates (0, 1), so corner 0 is (0, 0) after the V flip; vertex 0
    // would give (0, 1). An unreversed list therefore differs at corners 0 and 2, while corner 1
    // is the same either way.
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(face.corners[k].tx, occlusion->texcoords[k][0]) << "corner " << k;
        EXPECT_EQ(face.corners[k].ty, occlusion->texcoords[k][1]) << "corner " << k;
    }
}

// Goes from loading through gltf_with_new_textures to loading again. Parts are addressed by the
// object names the loader made up, so the writer has to split and name the meshes the same way.
TEST_F(GltfFile, SavedPartsOfAMeshOfSeveralMaterialsKeepTheirNamesAndTheirOwnTextures) {
    // Mesh "panel": an unnamed material that mesh "tri" uses too, and a
    // primitive without one; each part gets a texture of its own.
    std::string text = triangle_gltf(R"("materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}])");
    const std::string plain = R"({"attributes": {"POSITION": 0, "TEXCOORD_0": 1})";
    // Panel gets one primitive with material 0 and two without a material. Those two join into one
    // object, so the file yields three objects together with "tri".
    text.replace(text.find(R"("TEXCOORD_0": 1}}]}])"), 20,
                 R"("TEXCOORD_0": 1}, "material": 0}]}, {"name": "panel", "primitives": [)" + plain +
                     R"(, "material": 0}, )" + plain + "}, " + plain + "}]}]");
    const std::string file = write("parts.gltf", text);
    std::vector<ModelObject> before;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, before, error)) << error;
    ASSERT_EQ(3u, before.size());
    EXPECT_EQ("panel/material0", before[1].mesh.name);
    EXPECT_EQ("panel/no material", before[2].mesh.name);

    std::vector<formats::GltfMeshTextures> changed;
    for (const char *name : {"panel/material0", "panel/no material"}) {
        formats::GltfNewTexture texture;
        texture.channel = "basecolor";
        texture.uri = std::string(name) == "panel/material0" ? "first.png" : "second.png";
        changed.push_back({name, {texture}});
    }
    // The writer returns the new JSON in this string, and the test stores it itself. The path
    // passed to the call must match the name written below, since the relative image URIs are
    // resolved from that folder.
    std::string saved;
    ASSERT_TRUE(
        formats::gltf_with_new_textures(read("parts.gltf"), file, changed, false, path("saved.gltf"), saved, error))
        << error;
    const std::string saved_file = write("saved.gltf", saved);
    std::vector<ModelObject> after;
    ASSERT_TRUE(formats::load_model(saved_file, after, error)) << error;
    ASSERT_EQ(before.size(), after.size());
    // Listed in the order of the objects. "tri" and panel/material0 share a material in the source
    // file, so putting first.png into that material directly would also change "tri", whose entry
    // must stay empty.
    const std::string textures[] = {"", path("first.png"), path("second.png")};
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(before[i].mesh.name);
        EXPECT_EQ(before[i].mesh.name, after[i].mesh.name);
        EXPECT_EQ(before[i].mesh.vertices, after[i].mesh.vertices);
        EXPECT_EQ(before[i].mesh.faces.size(), after[i].mesh.faces.size());
        EXPECT_EQ(textures[i], after[i].texture) << "mesh tri keeps its material as it was";
    }
}
