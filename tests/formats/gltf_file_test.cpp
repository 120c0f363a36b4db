/*
 * Loads small glTF scenes through formats::load_model and compares the objects, or the error text,
 * with known values. The scenes come from one 128-byte buffer and a JSON text that addresses it by
 * fixed offsets, so the two builders must change together. The buffer is either written as
 * scene.bin beside the scene, before the load that reads it, or inlined as a data URI. The refusal
 * test starts from a sound scene and damages one thing at a time.
 */
#include "formats/model_file.h"
#include "scratch_folder.h"
#include "test_images.h"

#include <cstring>

using formats::ModelObject;
using GltfFile = ScratchFolder;

namespace {

// Copies the values as they lie in memory, so T must be a plain type such as float or
// std::uint16_t; six indices give 12 bytes.
template <typename T>
std::string bytes_of(const std::vector<T> &values) {
    return std::string(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(T));
}

// A quad of two indexed triangles (mesh "quad", TEXCOORD_0, base colour texture
// from imageJson) and a non-indexed triangle of an unnamed mesh, the data in
// one buffer given by bufferUri.
std::string two_meshes(const std::string &buffer_uri, std::size_t buffer_length, const std::string &image_json) {
    // The views hold four 3-float positions (48 bytes), four 2-float texture coordinates (32), six
    // 16-bit indices (12) and three more positions (36), 128 bytes in all. The arguments are
    // pasted in unescaped, and image_json must be a whole JSON object.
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

// The order of the four parts fixes the byte offsets 0, 48, 80 and 92 used by the views. The V
// values 0.25 and 0.9 do not mirror each other about one half, so a missing flip shows up.
std::string two_meshes_buffer() {
    const std::vector<float> positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    const std::vector<float> texcoords = {0.125f, 0.25f, 0.875f, 0.25f, 0.875f, 0.9f, 0.125f, 0.9f};
    const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    const std::vector<float> triangle = {5, 5, 5, 6, 5, 5, 5, 6, 5};
    return bytes_of(positions) + bytes_of(texcoords) + bytes_of(indices) + bytes_of(triangle);
}

} // namespace

TEST_F(GltfFile, MeshesBecomeObjectsWithVFlipped) {
    const std::string buffer = two_meshes_buffer();
    write("scene.bin", buffer);
    // The %20 must come back as a space in the texture path. The picture itself is not written, as
    // the test expects just its path from the load.
    const std::string file =
        write("scene.gltf", two_meshes("scene.bin", buffer.size(), R"({"uri": "maps/base%20colour.png"})"));
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(2u, objects.size());

    const host::Mesh &quad = objects[0].mesh;
    EXPECT_EQ("quad", quad.name);
    EXPECT_EQ((std::vector<std::array<float, 3>>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}), quad.vertices);
    ASSERT_EQ(2u, quad.faces.size());
    // The second triangle has indices 0, 2, 3, so its corner 1 is vertex 2 with texture
    // coordinates (0.875, 0.9). The expected V is written as 1.0f - 0.9f to get the same float
    // rounding, since the comparison is exact.
    ASSERT_EQ(3u, quad.faces[1].corners.size());
    EXPECT_EQ(0, quad.faces[1].corners[0].vertex);
    EXPECT_EQ(2, quad.faces[1].corners[1].vertex);
    EXPECT_EQ(3, quad.faces[1].corners[2].vertex);
    EXPECT_EQ(0.875f, quad.faces[1].corners[1].tx);
    EXPECT_EQ(1.0f - 0.9f, quad.faces[1].corners[1].ty);
    EXPECT_EQ(0.75f, quad.faces[0].corners[0].ty);
    EXPECT_EQ(0, quad.faces[0].flags);
    // The corners (0,0,0), (2,0,0), (2,1,0) run anticlockwise seen from +z, so the unit normal has
    // z = 1.
    EXPECT_EQ(1.0f, quad.faces[0].normal[2]);
    EXPECT_EQ(path("maps/base colour.png"), objects[0].texture);
    EXPECT_FALSE(objects[0].embedded_texture);

    // A mesh without a name is called after its index. Without indices its three positions make
    // one face in order, and without TEXCOORD_0 its corners get 0.
    EXPECT_EQ("mesh1", objects[1].mesh.name);
    EXPECT_EQ(3u, objects[1].mesh.vertices.size());
    ASSERT_EQ(1u, objects[1].mesh.faces.size());
    EXPECT_EQ(0.0f, objects[1].mesh.faces[0].corners[2].tx);
    EXPECT_TRUE(objects[1].texture.empty());
}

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
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 255, 255, 0, 0}), objects[0].embedded_texture->pixels);
    EXPECT_EQ(1.0f - 0.25f, objects[0].mesh.faces[0].corners[1].ty);
}

TEST_F(GltfFile, InconsistentFilesAreRefusedNamingTheFile) {
    const std::string buffer = two_meshes_buffer();
    write("scene.bin", buffer);
    const std::string good = two_meshes("scene.bin", buffer.size(), R"({"uri": "skin.png"})");
    // Replaces the first occurrence only, so the VEC3 count of 4 is that of accessor 0. The text
    // must occur in the scene, because std::string::replace throws when given the npos of a failed
    // find.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Five positions need 60 bytes of a 48-byte view, 4000000000 indices need more bytes than 32
    // bits can count, and a view of 40 bytes at 92 ends at 132 of 128. With two positions, the
    // mismatch with the texture coordinates is reported before any index.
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
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. For the text that is not JSON it checks no more than the file name.
        EXPECT_EQ(0u, error.rfind(file + ": " + c.message, 0)) << error;
    }

    // Index values past the positions.
    std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 7};
    std::string bad_indices = buffer;
    // The indices start at byte 80, after 48 bytes of positions and 32 of texture coordinates.
    // Only the last one changes, from 3 to 7, and the JSON is the sound one again, so the fault
    // lies in the buffer alone.
    std::memcpy(&bad_indices[80], indices.data(), 12);
    write("scene.bin", bad_indices);
    const std::string file = write("bad.gltf", good);
    std::vector<ModelObject> objects;
    std::string error;
    EXPECT_FALSE(formats::load_model(file, objects, error));
    EXPECT_EQ(file + ": mesh 0 primitive 0: index 7 is out of range (4 positions)", error);
}
