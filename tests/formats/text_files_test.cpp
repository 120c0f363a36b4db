// What text model files may look like beyond plain UTF-8 with \n: a byte-order
// mark, CRLF line ends, texture options of fewer values, wide encodings and
// glTF versions and extensions the reader does not do.
#include "formats/model_file.h"
#include "scratch_folder.h"

#include <cstdint>

using formats::ModelObject;
using TextFiles = ScratchFolder;

namespace {

// The byte-order mark U+FEFF as UTF-8 writes it.
const std::string bom = "\xEF\xBB\xBF";

// Expects text with bare \n ends; a \r already there would be doubled.
std::string with_crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Widens each character with a zero byte, which is right for ASCII text only: 'A' becomes 41 00 in
// little-endian order and 00 41 in big-endian.
std::string utf16(const std::string &text, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : text) {
        if (big_endian)
            out += '\0';
        out += c;
        if (!big_endian)
            out += '\0';
    }
    return out;
}

// The same triangle, named tri and textured with skin.png, is written in three formats, so that
// one set of checks serves them all. In the refs lines the vertex index comes first, then the
// texture coordinates.
const std::string ac_text =
    "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nname \"tri\"\ntexture \"skin.png\"\n"
    "numvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 1 0\n2 0 1\n"
    "kids 0\n";
// The mtllib line has to stay first: ObjectsWithoutATextureSayWhy cuts it off by dropping
// everything up to the first line end.
const std::string obj_text =
    "mtllib tri.mtl\no tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
    "usemtl skin\nf 1/1 2/2 3/3\n";
const std::string mtl_text = "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n";

// asset is a whole JSON value. extra is pasted between two members, so unless empty it must end
// with a comma. The two buffer views share the 60 bytes: 3 positions of 3 floats take 36, and 3
// texture coordinates of 2 floats take 24.
std::string gltf_text(const std::string &asset = R"({"version": "2.0"})", const std::string &extra = "") {
    // One triangle; the buffer is a data URI of 3 positions and 3 texture coordinates.
    return R"({"asset": )" + asset + R"(, )" + extra + R"("meshes": [{"name": "tri", "primitives": [{"attributes":
      {"POSITION": 0, "TEXCOORD_0": 1}, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
      "textures": [{"source": 0}], "images": [{"uri": "skin.png"}],
      "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"}]})";
}

TEST_F(TextFiles, AByteOrderMarkAndCrlfLineEndsReadAsPlainText) {
    // An empty material means that no tri.mtl is written for the case. The OBJ rows give the
    // library the same mark and line ends as the model, since it is a text file read in its own
    // right.
    const struct {
        const char *what;
        std::string name, text, material;
    } cases[] = {
        {"ac", "tri.ac", ac_text, ""},
        {"ac with a mark", "tri.ac", bom + ac_text, ""},
        {"ac with CRLF", "tri.ac", with_crlf(ac_text), ""},
        {"ac with a mark and CRLF", "tri.ac", bom + with_crlf(ac_text), ""},
        {"obj", "tri.obj", obj_text, mtl_text},
        {"obj and mtl with a mark", "tri.obj", bom + obj_text, bom + mtl_text},
        {"obj and mtl with CRLF", "tri.obj", with_crlf(obj_text), with_crlf(mtl_text)},
        {"obj and mtl with a mark and CRLF", "tri.obj", bom + with_crlf(obj_text), bom + with_crlf(mtl_text)},
        {"gltf", "tri.gltf", gltf_text(), ""},
        {"gltf with a mark and CRLF", "tri.gltf", bom + with_crlf(gltf_text()), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(c.name, c.text);
        if (!c.material.empty())
            write("tri.mtl", c.material);
        std::vector<ModelObject> objects;
        std::string error;
        ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
        ASSERT_EQ(1u, objects.size());
        // A \r or a mark left in the text would show here, in the name, or in the texture path
        // further down.
        EXPECT_EQ("tri", objects[0].mesh.name);
        EXPECT_EQ(3u, objects[0].mesh.vertices.size());
        ASSERT_EQ(1u, objects[0].mesh.faces.size());
        // The x of the second vertex, the same in all three formats.
        EXPECT_EQ(1.0f, objects[0].mesh.vertices[1][0]);
        EXPECT_EQ(path("skin.png"), objects[0].texture);
    }
}

TEST_F(TextFiles, WideEncodingsAreRefusedByName) {
    // Without a mark, the zero bytes between the characters are what gives UTF-16 away. The UTF-32
    // mark begins with the two bytes of the UTF-16 little-endian one, so the longer mark has to be
    // recognised first. Its literal needs the length 4 because it contains zero bytes.
    const struct {
        const char *what;
        std::string name, text, material, message;
    } cases[] = {
        {"ac in UTF-16 little-endian with a mark", "tri.ac", utf16(ac_text, false, true), "",
         "tri.ac: is UTF-16 (little-endian) text; save it as UTF-8"},
        {"ac in UTF-16 big-endian with a mark", "tri.ac", utf16(ac_text, true, true), "",
         "tri.ac: is UTF-16 (big-endian) text; save it as UTF-8"},
        {"obj in UTF-16 little-endian without a mark", "tri.obj", utf16(obj_text, false, false), "",
         "tri.obj: is UTF-16 (little-endian) text; save it as UTF-8"},
        {"gltf in UTF-16 big-endian without a mark", "tri.gltf", utf16(gltf_text(), true, false), "",
         "tri.gltf: is UTF-16 (big-endian) text; save it as UTF-8"},
        {"ac in UTF-32", "tri.ac", std::string("\xFF\xFE\0\0", 4) + "A", "",
         "tri.ac: is UTF-32 (little-endian) text; save it as UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(c.name, c.text);
        std::vector<ModelObject> objects;
        std::string error;
        EXPECT_FALSE(formats::load_model(file, objects, error));
        // message begins with the file name, so path() turns it into the full path followed by the
        // error text.
        EXPECT_EQ(path(c.message), error);
    }

    // A library in UTF-16 leaves its object without a texture, and says why.
    write("tri.mtl", utf16(mtl_text, false, true));
    std::vector<ModelObject> objects;
    std::string error;
    // The load succeeds here: an unreadable library costs the object its texture, not its shape.
    ASSERT_TRUE(formats::load_model(write("tri.obj", obj_text), objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ("", objects[0].texture);
    // The reason carries the library's own error in parentheses, in the same words a refused model
    // gets.
    EXPECT_EQ("its material library cannot be read (" + path("tri.mtl") +
                  ": is UTF-16 (little-endian) text; save it as UTF-8)",
              objects[0].no_texture_reason);
}

TEST_F(TextFiles, TextureOptionsTakeOneToThreeValues) {
    // A value left out keeps its default, 1 for a repeat and 0 for an offset, and the third value
    // is read but not kept. Options such as -mm and -clamp are passed over together with their
    // values. In "-s 3 my skin.png" the values end at the first word that is not a number; the
    // rest is the file name, with its inner space but without the trailing ones.
    const struct {
        const char *line;
        float repeat_x, repeat_y, offset_x, offset_y;
        const char *texture;
    } cases[] = {
        {"map_Kd skin.png", 1, 1, 0, 0, "skin.png"},
        {"map_Kd -s 2 skin.png", 2, 1, 0, 0, "skin.png"},
        {"map_Kd -s 2 3 skin.png", 2, 3, 0, 0, "skin.png"},
        {"map_Kd -s 2 3 1 skin.png", 2, 3, 0, 0, "skin.png"},
        {"map_Kd -o 0.5 skin.png", 1, 1, 0.5f, 0, "skin.png"},
        {"map_Kd -o 0.5 0.25 -s 4 skin.png", 4, 1, 0.5f, 0.25f, "skin.png"},
        {"map_Kd -t 1 -mm 0.1 -clamp on -s 2 2 skin.png", 2, 2, 0, 0, "skin.png"},
        {"map_Kd -blendu off -s 3 my skin.png  ", 3, 1, 0, 0, "my skin.png"},
        {"map_Kd\t-s\t2\tskin.png", 2, 1, 0, 0, "skin.png"},
        {"  map_Kd -o 1e-50 skin.png", 1, 1, 0, 0, "skin.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The material must be called skin, the name obj_text uses. Each case replaces the library
        // of the one before.
        write("tri.mtl", std::string("newmtl skin\n") + c.line + "\n");
        std::vector<ModelObject> objects;
        std::string error;
        ASSERT_TRUE(formats::load_model(write("tri.obj", obj_text), objects, error)) << error;
        ASSERT_EQ(1u, objects.size());
        EXPECT_EQ(path(c.texture), objects[0].texture);
        EXPECT_EQ(c.repeat_x, objects[0].transform.repeat_x);
        EXPECT_EQ(c.repeat_y, objects[0].transform.repeat_y);
        EXPECT_EQ(c.offset_x, objects[0].transform.offset_x);
        EXPECT_EQ(c.offset_y, objects[0].transform.offset_y);
    }
}

TEST_F(TextFiles, ObjectsWithoutATextureSayWhy) {
    // The substr calls cut pieces out of the shared texts: the OBJ rows drop the mtllib line, and
    // the AC row drops everything from "texture" up to "numvert". In the third row usemtl skin is
    // still there, but with no library to look it up in.
    const struct {
        const char *what;
        std::string name, text, material, reason;
    } cases[] = {
        {"obj whose library is missing", "tri.obj", "mtllib lost.mtl\n" + obj_text.substr(obj_text.find('\n') + 1), "",
         "its material library cannot be read (" + path("lost.mtl") + ": cannot open: No such file or directory)"},
        {"obj whose material has no map_Kd", "tri.obj", obj_text, "newmtl skin\nKd 1 1 1\n",
         "its material 'skin' names no map_Kd image"},
        {"obj without materials", "tri.obj", obj_text.substr(obj_text.find('\n') + 1), "",
         "its faces use no material of a material library (mtllib and usemtl)"},
        {"ac without a texture line", "tri.ac",
         ac_text.substr(0, ac_text.find("texture")) + ac_text.substr(ac_text.find("numvert")), "",
         "its OBJECT has no texture line"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the library an earlier case may have left, which could otherwise supply a
        // texture; a file that is not there is no error.
        std::filesystem::remove(path("tri.mtl"));
        if (!c.material.empty())
            write("tri.mtl", c.material);
        std::vector<ModelObject> objects;
        std::string error;
        // Having no texture is not a failure: the object loads, with an empty texture and a
        // reason.
        ASSERT_TRUE(formats::load_model(write(c.name, c.text), objects, error)) << error;
        ASSERT_EQ(1u, objects.size());
        EXPECT_EQ("", objects[0].texture);
        EXPECT_EQ(c.reason, objects[0].no_texture_reason);
    }
}

// A binary glTF of 20 bytes, little-endian: the magic word, the version, the total length of 20,
// then two zeros where the first chunk's length and type, or their version 1 counterparts, would
// be. It has a header to judge the version by and no content.
std::string glb_of_version(std::uint32_t version) {
    std::string out = "glTF";
    for (std::uint32_t value : {version, 20u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((value >> (8 * i)) & 255);
    return out;
}

TEST_F(TextFiles, GltfVersionsAndExtensionsNotReadAreNamed) {
    // What decides is extensionsRequired: Draco listed only as used loads, because the accessors
    // still point at plain data. A required extension that alters nothing the reader takes, like
    // the emissive strength, loads too. The second row has meshes as an object keyed by name,
    // where glTF 2.0 has an array.
    const struct {
        const char *what;
        std::string name, data, message; // message empty: it loads
    } cases[] = {
        {"glTF 1.0 by its version", "old.gltf", gltf_text(R"({"version": "1.0"})"),
         "is glTF 1.0, which is not supported (only glTF 2.0 is read); convert it to glTF 2.0"},
        {"glTF 1.0 by its meshes by name", "old.gltf",
         R"({"asset": {"version": "1"}, "meshes": {"box": {"primitives": []}}})",
         "is glTF 1.0, which is not supported (only glTF 2.0 is read); convert it to glTF 2.0"},
        {"binary glTF 1.0", "old.glb", glb_of_version(1),
         "is binary glTF 1.0, which is not supported (only glTF 2.0 is read); convert it to glTF 2.0"},
        {"Draco required", "draco.gltf",
         gltf_text(R"({"version": "2.0"})", R"("extensionsUsed": ["KHR_draco_mesh_compression"],
                   "extensionsRequired": ["KHR_draco_mesh_compression"], )"),
         "is Draco-compressed (KHR_draco_mesh_compression), which is not supported; export it without mesh "
         "compression"},
        {"meshoptimizer required", "meshopt.gltf",
         gltf_text(R"({"version": "2.0"})", R"("extensionsRequired": ["EXT_meshopt_compression"], )"),
         "is compressed with meshoptimizer (EXT_meshopt_compression), which is not supported; export it without mesh "
         "compression"},
        {"texture transform required", "moved.gltf",
         gltf_text(R"({"version": "2.0"})", R"("extensionsRequired": ["KHR_texture_transform"], )"),
         "requires the glTF extension KHR_texture_transform, which is not supported"},
        {"a material extension required changes nothing read", "shiny.gltf",
         gltf_text(R"({"version": "2.0"})", R"("extensionsRequired": ["KHR_materials_emissive_strength"], )"), ""},
        {"Draco used but not required, plain data beside it", "optional.gltf",
         gltf_text(R"({"version": "2.0"})", R"("extensionsUsed": ["KHR_draco_mesh_compression"], )"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(c.name, c.data);
        std::vector<ModelObject> objects;
        std::string error;
        const bool loaded = formats::load_model(file, objects, error);
        if (c.message.empty()) {
            EXPECT_TRUE(loaded) << error;
        } else {
            EXPECT_FALSE(loaded);
            // Compares the whole error, so the file's path and the advice on how to convert or
            // export are part of what is tested.
            EXPECT_EQ(file + ": " + c.message, error);
        }
    }
}

} // namespace
