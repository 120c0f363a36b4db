// Writes the fuzzers' seed corpus: small valid inputs made with the project's
// own writers (the .ac and .obj writers, the plug-in's Targa writer) and, for
// the formats the project does not write, small files put together here.
//
//   make_seed_corpus FUZZ_FOLDER     (writes FUZZ_FOLDER/corpus/<target>/...)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "formats/file_support.h"
#include "formats/file_writer.h"
#include "formats/image_file.h"
#include "formats/model_file.h"
#include "host/targa_reader.h"
#include "image/image.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every helper here ends the run through this on its first error, so callers need no error paths
// of their own. std::exit does not unwind main, so the scratch folder stays behind after a
// failure; the next run deletes it before it starts.
[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "make_seed_corpus: %s\n", message.c_str());
    std::exit(1);
}

// Turns the library's false-plus-message result into an exit, so the returned string is always a
// complete read and callers can use it inline as an argument.
std::string read_file(const fs::path &path) {
    std::string data, error;
    if (!formats::read_whole_file(path.string(), data, error))
        fail(error);
    return data;
}

void write_file(const fs::path &path, const std::string &data) {
    std::string error;
    if (!formats::write_file(path.string(), data, error))
        fail(error);
}

// A unit quad with a second layout, and a triangle: small, but with every
// kind of line the writers produce.
formats::ModelObject quad_object(const std::string &texture, bool second_layout) {
    formats::ModelObject object;
    object.mesh.name = "quad";
    object.mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
    // The second layout halves the quad's texture coordinates, so its corners run from 0 to 0.5
    // and cover a quarter of the image; the first layout covers 0 to 1. The triangle's coordinates
    // are the same in both.
    const float u = second_layout ? 0.5f : 1.0f;
    host::Face quad;
    quad.corners = {{0, 0, 0, {}}, {1, u, 0, {}}, {2, u, u, {}}, {3, 0, u, {}}};
    host::Face triangle;
    triangle.flags = 0x20;
    // Shares corners 0 and 1 with the quad and adds vertex 4, the one point off the z = 0 plane,
    // so the two faces lie in different planes.
    triangle.corners = {{0, 0, 0, {}}, {1, 1, 0, {}}, {4, 0.5f, 1, {}}};
    object.mesh.faces = {quad, triangle};
    // Has to follow the assignment of mesh.faces, since it is handed nothing but the mesh and
    // works on the faces found there.
    formats::set_face_normals(object.mesh);
    object.texture = texture;
    object.transform.repeat_x = 2.0f;
    object.transform.offset_y = 0.25f;
    return object;
}

// The path's extension is the only thing passed that tells .ac from .obj. Saving an .obj with a
// texture also leaves a material file beside it, which main picks up through obj_material_path.
void save(const fs::path &path, const formats::ModelObject &object) {
    std::string error;
    if (!formats::save_model(path.string(), object, error))
        fail(error);
}

std::vector<unsigned char> test_pixels(int width, int height, int depth) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * depth);
    // The cast keeps the low 8 bits, so the bytes run 7, 36, 65 and so on, and byte 9 is 268 - 256
    // = 12. As 29 is odd, the pattern repeats only after 256 bytes, and the same sizes give the
    // same pixels on every run.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 29 + 7);
    return pixels;
}

// Callback for the stb writers, whose context pointer must be a std::string. It appends rather
// than assigns because stb may deliver one file in several pieces.
void stb_append(void *context, void *data, int size) {
    auto *out = static_cast<std::string *>(context);
    out->append(static_cast<const char *>(data), static_cast<std::size_t>(size));
}

std::string png_bytes(int width, int height, int depth) {
    const std::vector<unsigned char> pixels = test_pixels(width, height, depth);
    std::string out;
    // The last argument is the row stride in bytes; test_pixels packs rows with no gap, so it is
    // exactly width * depth. stb returns 0 on failure.
    if (!stbi_write_png_to_func(stb_append, &out, width, height, depth, pixels.data(), width * depth))
        fail("PNG not written");
    return out;
}

// Packs 3 bytes into 24 bits and emits them as four 6-bit letters, then pads a remainder of one or
// two bytes. "Ma" is 0x4D61, shifted up to 0x4D6100, which splits into 19, 22, 4 and gives "TWE=";
// "M" alone gives "TQ==". Empty input gives an empty string.
std::string base64(const std::string &bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round to a huge unsigned number for
    // inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The unsigned char casts matter: where char is signed, a byte of 0x80 or more would
        // sign-extend, set the high bits of v and push the alphabet index out of range.
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Writes the object's own bytes, so T must be trivially copyable and its type sets the field
// width: callers cast sizes to std::uint32_t because a 64-bit size_t would write 8 bytes. The
// order is the host's; glTF expects little-endian.
template <typename T>
void append_raw(std::string &out, const T &value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// One triangle: positions, texture coordinates and 16-bit indices in one
// buffer; the JSON names the buffer by `buffer_uri` (empty: the .glb chunk).
std::string gltf_buffer() {
    std::string bytes;
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[] = {0, 1, 1, 1, 0, 0};
    // The fourth index is padding. Three 16-bit indices take 6 bytes, and the extra one brings the
    // buffer from 66 to 68, a multiple of 4; the accessor in gltf_json counts only three.
    const std::uint16_t indices[] = {0, 1, 2, 0};
    for (float f : positions)
        append_raw(bytes, f);
    for (float f : uvs)
        append_raw(bytes, f);
    for (std::uint16_t i : indices)
        append_raw(bytes, i);
    return bytes; // 36 + 24 + 8 bytes
}

// The view offsets 0, 36 and 60 are fixed to the layout gltf_buffer writes, so a change in one
// needs the same change in the other. Both URIs are pasted into the JSON without escaping and must
// contain no quotes or backslashes.
std::string gltf_json(const std::string &buffer_uri, std::size_t buffer_size, const std::string &image) {
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"mesh":0,"name":"tri"}],)"
        R"("meshes":[{"name":"tri","primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
        R"("textures":[{"source":0}],)";
    json += R"("images":[{"uri":")" + image + R"("}],)";
    json += R"("buffers":[{"byteLength":)" + std::to_string(buffer_size);
    if (!buffer_uri.empty())
        json += R"(,"uri":")" + buffer_uri + "\"";
    json += "}],";
    json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
            R"({"buffer":0,"byteOffset":36,"byteLength":24},)"
            R"({"buffer":0,"byteOffset":60,"byteLength":6}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
            R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"},)"
            R"({"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}]})";
    return json;
}

std::string glb_file() {
    const std::string buffer = gltf_buffer();
    std::string json = gltf_json("", buffer.size(), "data:image/png;base64," + base64(png_bytes(2, 2, 3)));
    // GLB chunks must end on a 4-byte boundary. JSON is padded with spaces, which a parser
    // ignores, and the binary chunk with zeros. This has to happen before the lengths below are
    // taken, since they include the padding.
    while (json.size() % 4)
        json += ' ';
    std::string bin = buffer;
    while (bin.size() % 4)
        bin += '\0';
    std::string out = "glTF";
    append_raw(out, std::uint32_t{2});
    // The total covers the whole file: 12 bytes of file header, then for each chunk an 8-byte
    // header (length and type) and its data. With the 68-byte buffer that is 96 plus the padded
    // JSON length.
    append_raw(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    append_raw(out, static_cast<std::uint32_t>(json.size()));
    out += "JSON";
    out += json;
    append_raw(out, static_cast<std::uint32_t>(bin.size()));
    // The explicit length keeps the fourth, zero byte of the chunk type; a plain literal would
    // stop at it and shift all that follows by one byte.
    out += std::string("BIN\0", 4);
    out += bin;
    return out;
}

// A Targa file written by hand: type 2 (true colour) or 3 (grey), origin at
// the bottom or (descriptor bit 5) the top.
std::string targa_by_hand(int type, int width, int height, int depth, bool top_origin) {
    // Starting from 18 zero bytes leaves the ID length and the colour map fields at none, so the
    // pixels follow the header directly. Width and height are 16-bit, low byte first.
    std::string out(18, '\0');
    out[2] = static_cast<char>(type);
    out[12] = static_cast<char>(width & 255);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 255);
    out[15] = static_cast<char>(height >> 8);
    out[16] = static_cast<char>(depth * 8);
    // Bits per pixel, so depth 3 gives 24. The low bits of the next byte hold the number of alpha
    // bits, 8 for a 4-byte pixel and 0 otherwise.
    out[17] = static_cast<char>((depth == 4 ? 8 : 0) | (top_origin ? 0x20 : 0));
    const std::vector<unsigned char> pixels = test_pixels(width, height, depth);
    out.append(pixels.begin(), pixels.end());
    return out;
}

std::string tga_by_writer(const fs::path &scratch, int width, int height, int depth) {
    const std::vector<unsigned char> pixels = test_pixels(width, height, depth);
    // Each call overwrites the same scratch file and reads it back before returning, so the name
    // can be reused, but main must have created the folder first.
    const fs::path path = scratch / "writer.tga";
    if (write_tga(path.string().c_str(), pixels.data(), width, height, depth) != 0)
        fail("Targa not written");
    return read_file(path);
}

struct Corner {
    float x, y, tx, ty;
};

// Lays the bytes out in the order the triangle fuzzer takes them: 5 single bytes, 3 corners of 16
// bytes, then 64 pixel bytes, 117 in all. The fuzzer copies the floats back with memcpy, so raw
// host bytes are right here.
std::string triangle_input(std::uint8_t shape, std::uint8_t target_w, std::uint8_t target_h, std::uint8_t source_w,
                           std::uint8_t source_h, const Corner (&corners)[3]) {
    std::string out;
    out += static_cast<char>(shape);
    out += static_cast<char>(target_w);
    out += static_cast<char>(target_h);
    out += static_cast<char>(source_w);
    out += static_cast<char>(source_h);
    for (const Corner &c : corners) {
        append_raw(out, c.x);
        append_raw(out, c.y);
        append_raw(out, c.tx);
        append_raw(out, c.ty);
    }
    // 64 bytes fill the largest source these seeds ask for, 4 x 4 pixels of 4 bytes; shallower
    // sources use only the first part.
    for (int i = 0; i < 64; ++i)
        out += static_cast<char>(i * 13);
    return out;
}

// Every seed must be one that its reader accepts, or it seeds nothing.
void check_seeds_are_valid(const fs::path &corpus) {
    for (const auto &entry : fs::directory_iterator(corpus / "ac_reader")) {
        std::vector<formats::ModelObject> objects;
        std::string error;
        if (!formats::parse_ac(read_file(entry.path()), entry.path().string(), objects, error))
            fail(error);
    }
    for (const auto &entry : fs::directory_iterator(corpus / "obj_loader")) {
        const std::string input = read_file(entry.path());
        // Splits the input at the marker main writes between geometry and material. The marker is
        // 6 characters long, hence split + 6. Without it, find returns npos, substr(0, npos)
        // yields the whole input, and the material text is empty.
        const std::size_t split = input.find("\n#MTL\n");
        const std::string material = split == std::string::npos ? std::string() : input.substr(split + 6);
        std::vector<formats::ModelObject> objects;
        std::string error;
        if (!formats::parse_obj(input.substr(0, split), entry.path().string(), objects, error, &material))
            fail(error);
    }
    for (const auto &entry : fs::directory_iterator(corpus / "gltf_loader")) {
        std::vector<formats::ModelObject> objects;
        std::string error;
        if (!formats::parse_gltf(read_file(entry.path()), entry.path().string(), objects, error))
            fail(error);
        // Parsing alone is not enough: a data URI image that was dropped would still leave a model
        // that loads, so the first object has to carry its decoded texture.
        if (objects.empty() || !objects[0].embedded_texture)
            fail(entry.path().string() + ": no object with its embedded texture");
    }
    for (const auto &entry : fs::directory_iterator(corpus / "image_decode")) {
        const std::string data = read_file(entry.path());
        host::Image image;
        std::string error;
        if (!formats::decode_image(reinterpret_cast<const unsigned char *>(data.data()), data.size(), image, error))
            fail(entry.path().string() + ": " + error);
    }
    for (const auto &entry : fs::directory_iterator(corpus / "targa_reader")) {
        const std::string data = read_file(entry.path());
        host::Image image;
        std::string error;
        if (!host::decode_targa(reinterpret_cast<const unsigned char *>(data.data()), data.size(), image, error))
            fail(entry.path().string() + ": " + error);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        fail("usage: make_seed_corpus FUZZ_FOLDER");
    const fs::path corpus = fs::path(argv[1]) / "corpus";
    const fs::path scratch = fs::temp_directory_path() / "ovelline-seed-corpus";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // Every folder written to below must be listed here. Emptying each one first keeps seeds that
    // were renamed or removed from lingering, while other folders under corpus are left alone.
    for (const char *target :
         {"ac_reader", "obj_loader", "gltf_loader", "image_decode", "targa_reader", "draw_triangle"}) {
        fs::remove_all(corpus / target);
        fs::create_directories(corpus / target);
    }

    // .ac: one object, then a group with two kids.
    save(scratch / "one.ac", quad_object("texture.png", false));
    write_file(corpus / "ac_reader" / "one_object.ac", read_file(scratch / "one.ac"));
    save(scratch / "plain.ac", quad_object("", true));
    write_file(corpus / "ac_reader" / "no_texture.ac", read_file(scratch / "plain.ac"));
    {
        std::string text = read_file(scratch / "one.ac");
        const std::size_t first_object = text.find("OBJECT poly");
        if (first_object == std::string::npos)
            fail("the .ac writer wrote no OBJECT poly");
        // Takes the text before the first object as the header and everything from there on as the
        // object, which works because the scratch file holds a single object. The "kids 2" count
        // below must match the two copies appended.
        const std::string header = text.substr(0, first_object);
        const std::string object = text.substr(first_object);
        write_file(corpus / "ac_reader" / "group_of_two.ac",
                   header +
                       "OBJECT world\nkids 1\nOBJECT group\nname \"group\"\nloc 1 2 3\n"
                       "rot 1 0 0 0 1 0 0 0 1\nkids 2\n" +
                       object + object);
    }

    // .obj with its .mtl after the "#MTL" line.
    save(scratch / "quad.obj", quad_object("texture.png", false));
    write_file(corpus / "obj_loader" / "quad_with_material.obj",
               read_file(scratch / "quad.obj") + "\n#MTL\n" +
                   read_file(formats::obj_material_path((scratch / "quad.obj").string())));
    save(scratch / "plain.obj", quad_object("", true));
    write_file(corpus / "obj_loader" / "quad_plain.obj", read_file(scratch / "plain.obj"));
    // Handwritten to reach forms the saved quads lack: a change of material between faces, a
    // relative index (-2 with four vertices means vertex 3), and map_Kd with scale and offset
    // options before the file name.
    write_file(corpus / "obj_loader" / "two_materials.obj",
               "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
               "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 2/2 4/1 -2/3\n"
               "\n#MTL\n"
               "newmtl a\nmap_Kd -s 2 2 1 -o 0.5 0 0 a.png\nnewmtl b\nmap_Kd b.tga\n");

    // glTF: JSON with the buffer and image as data URIs, and the same as .glb.
    {
        const std::string buffer = gltf_buffer();
        // Both the buffer and the image travel inside the JSON, so the seed loads without any
        // neighbouring file.
        write_file(corpus / "gltf_loader" / "triangle.gltf",
                   gltf_json("data:application/octet-stream;base64," + base64(buffer), buffer.size(),
                             "data:image/png;base64," + base64(png_bytes(2, 2, 4))));
        write_file(corpus / "gltf_loader" / "triangle.glb", glb_file());
        // Nodes that place the mesh three times (TRS, a mirror, a matrix,
        // through a parent), the mesh of two primitives of two materials.
        std::string placed = gltf_json("data:application/octet-stream;base64," + base64(buffer), buffer.size(),
                                       "data:image/png;base64," + base64(png_bytes(2, 2, 3)));
        // Changes the first match only, so the replacements below depend on what earlier ones left
        // in the text. If the pattern is not found, find returns npos and std::string::replace
        // throws, so a change to gltf_json's wording cannot pass unnoticed.
        auto replace = [&](const std::string &from, const std::string &to) {
            placed.replace(placed.find(from), from.size(), to);
        };
        // The parent takes index 0, the one the scene lists, and has no mesh itself. Its rotation
        // is a quarter turn about z; the last child's column-major matrix is the same turn plus a
        // move by (4, 5, 6).
        replace(R"("nodes":[{"mesh":0,"name":"tri"}])",
                R"("nodes":[{"children":[1,2,3],"translation":[1,2,3],"rotation":[0,0,0.7071068,0.7071068]},)"
                R"({"mesh":0,"name":"a","scale":[2,2,2]},{"mesh":0,"scale":[-1,1,1]},)"
                R"({"mesh":0,"matrix":[0,1,0,0,-1,0,0,0,0,0,1,0,4,5,6,1]}])");
        replace(R"("indices":2,"material":0}])",
                R"("indices":2,"material":0},{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":1}])");
        // Putting the untextured "b" first moves the textured material from index 0 to 1, so the
        // next two lines swap the references: the first primitive goes from 0 to 1, and the
        // second, told apart by the "]" after it, from 1 to 0. The first primitive thus keeps its
        // texture.
        replace(R"("materials":[{)", R"("materials":[{"name":"b"},{)");
        replace(R"("material":0})", R"("material":1})");
        replace(R"("material":1}])", R"("material":0}])");
        write_file(corpus / "gltf_loader" / "placed_parts.gltf", placed);
    }

    // Images the host reads.
    const fs::path images = corpus / "image_decode";
    for (int depth = 1; depth <= 4; ++depth)
        write_file(images / ("png_depth" + std::to_string(depth) + ".png"), png_bytes(3, 2, depth));
    write_file(images / "writer24.tga", tga_by_writer(scratch, 3, 2, 3));
    write_file(images / "writer32.tga", tga_by_writer(scratch, 2, 3, 4));
    write_file(images / "grey_top_origin.tga", targa_by_hand(3, 3, 2, 1, true));
    {
        // Three pixels of 3 bytes make 9-byte rows, which BMP pads to 12, so the seed exercises
        // row padding.
        const std::vector<unsigned char> pixels = test_pixels(3, 2, 3);
        std::string out;
        stbi_write_bmp_to_func(stb_append, &out, 3, 2, 3, pixels.data());
        write_file(images / "rgb.bmp", out);
        // stb_append only adds to the string, so without this the JPEG would be stored after the
        // BMP's bytes.
        out.clear();
        stbi_write_jpg_to_func(stb_append, &out, 8, 8, 3, test_pixels(8, 8, 3).data(), 80);
        write_file(images / "rgb.jpg", out);
    }

    // Targa files as add_new_texture_reload reads them: the plug-in's own
    // output (type 2, bottom origin) and types 2 and 3 with either origin.
    const fs::path targa = corpus / "targa_reader";
    write_file(targa / "writer24.tga", tga_by_writer(scratch, 3, 2, 3));
    write_file(targa / "writer32.tga", tga_by_writer(scratch, 2, 3, 4));
    write_file(targa / "rgb_top_origin.tga", targa_by_hand(2, 2, 2, 3, true));
    write_file(targa / "grey_bottom_origin.tga", targa_by_hand(3, 4, 1, 1, false));
    write_file(targa / "grey_top_origin.tga", targa_by_hand(3, 1, 3, 1, true));

    // Triangles: ordinary ones of each kind, and corners at NaN, infinity
    // and beyond single precision's unit steps.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const fs::path triangles = corpus / "draw_triangle";
    // The fuzzer unpacks shape as target depth (bit 0), source depth (bits 1 and 2), blend (bit 3)
    // and margin in half pixels (the high four bits, modulo 9). For 0x4b that means a target of 4
    // bytes, a source of 2, blending on and a margin of 4 * 0.5 = 2.
    const struct {
        const char *name;
        std::uint8_t shape;
        Corner corners[3];
    } triangle_cases[] = {
        {"general", 0x10, {{1, 1, 0, 0}, {14, 5, 1, 0}, {6, 13, 0.5f, 1}}},
        {"flat_top", 0x21, {{2, 10, 0, 1}, {12, 10, 1, 1}, {7, 1, 0.5f, 0}}},
        {"flat_bottom_blend", 0x4b, {{7, 14, 0.5f, 1}, {2, 3, 0, 0}, {12, 3, 1, 0}}},
        {"repeat_texture", 0x86, {{0, 0, -2, -2}, {16, 0, 3, -2}, {0, 16, -2, 3}}},
        {"nan_corner", 0x10, {{nan, 1, 0, 0}, {14, 5, 1, 0}, {6, 13, 0.5f, 1}}},
        {"inf_corner", 0x30, {{1, 1, 0, 0}, {inf, 5, 1, 0}, {6, -inf, 0.5f, 1}}},
        {"nan_texture", 0x11, {{1, 1, nan, 0}, {14, 5, 1, inf}, {6, 13, 0.5f, 1}}},
        {"huge", 0x80, {{-3e38f, -3e38f, 0, 0}, {3e38f, 1, 1, 0}, {1, 3e38f, 0, 1}}},
        {"beyond_unit_steps", 0x40, {{16777216.0f, 1, 0, 0}, {16777220.0f, 9, 1, 0}, {1, 5, 0, 1}}},
    };
    for (const auto &c : triangle_cases)
        write_file(triangles / c.name, triangle_input(c.shape, 15, 15, 3, 3, c.corners));

    fs::remove_all(scratch);
    // Runs last, over the files as finally written, so a rejected seed makes the tool exit with 1
    // although the corpus is already on disk. The draw_triangle folder is not checked, as its
    // inputs are raw bytes with no reader to refuse them.
    check_seeds_are_valid(corpus);
    return 0;
}
