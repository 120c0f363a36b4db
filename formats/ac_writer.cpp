// Writer of the AC3D text format: one object under the world object.
#include "formats/file_writer.h"
#include "formats/model_writers.h"
#include "formats/number_text.h"

#include <cstdio>

namespace formats {
namespace {

// The format has no escape for a double quote inside a quoted value.
std::string quoted(const std::string &value) {
    // Swapping a double quote for an apostrophe and a line break for a space keeps the value one
    // token on one line, so a"b comes out as "a'b".
    std::string result = "\"";
    for (char c : value)
        result += c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
    return result + "\"";
}

} // namespace

// Builds the whole text in memory, so save_ac hands write_file a complete model.
std::string ac_text(const ModelObject &object) {
    const host::Mesh &mesh = object.mesh;
    const host::TextureTransform &transform = object.transform;
    std::string out = "AC3Db\n";
    // The only material, so its index is 0, which every surface below names with "mat 0".
    out += "MATERIAL \"default\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n";
    out += "OBJECT world\nkids 1\nOBJECT poly\n";
    out += "name " + quoted(mesh.name) + "\n";
    if (!object.texture.empty())
        out += "texture " + quoted(object.texture) + "\n";
    // Both factors are written when either differs from 1, so a repeat of 2 by 1 still gives two
    // numbers.
    if (transform.repeat_x != 1.0f || transform.repeat_y != 1.0f)
        out += "texrep " + float_text(transform.repeat_x) + " " + float_text(transform.repeat_y) + "\n";
    if (transform.offset_x != 0.0f || transform.offset_y != 0.0f)
        out += "texoff " + float_text(transform.offset_x) + " " + float_text(transform.offset_y) + "\n";
    out += "numvert " + std::to_string(mesh.vertices.size()) + "\n";
    // The order matters: corners refer to vertices by their zero-based position in this list.
    for (const auto &v : mesh.vertices)
        out += float_text(v[0]) + " " + float_text(v[1]) + " " + float_text(v[2]) + "\n";
    out += "numsurf " + std::to_string(mesh.faces.size()) + "\n";
    for (const host::Face &face : mesh.faces) {
        // Room enough: "0x", at most eight digits of a 32-bit value and the terminator take 11
        // characters. Flags of 32 give 0x20.
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%02x", static_cast<unsigned>(face.flags));
        out += std::string("SURF ") + flags + "\nmat 0\nrefs " + std::to_string(face.corners.size()) + "\n";
        for (const host::Corner &corner : face.corners)
            out += std::to_string(corner.vertex) + " " + float_text(corner.tx) + " " + float_text(corner.ty) + "\n";
    }
    // Ends the poly object, which has no children, and so completes the world's single child.
    out += "kids 0\n";
    return out;
}

bool save_ac(const std::string &path, const ModelObject &object, std::string &error) {
    return write_file(path, ac_text(object), error);
}

} // namespace formats
