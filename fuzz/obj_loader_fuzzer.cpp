// The .obj/.mtl reader on arbitrary text. The input is the .obj text, then
// optionally a line "#MTL" and the text that every mtllib of the .obj reads.
// The text is read twice, in order and in pieces on two threads (the piece
// size taken from the text's length), and both readings must agree on
// everything: success, the message, every object's name, texture, vertices,
// faces, corners and normals to the bit.
#include "formats/model_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool same_floats(const float *a, const float *b, std::size_t count) {
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

bool same_objects(const std::vector<formats::ModelObject> &a, const std::vector<formats::ModelObject> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t o = 0; o < a.size(); ++o) {
        const formats::ModelObject &x = a[o], &y = b[o];
        if (x.mesh.name != y.mesh.name || x.texture != y.texture || x.no_texture_reason != y.no_texture_reason ||
            x.faces_without_texcoords != y.faces_without_texcoords || x.textures.size() != y.textures.size() ||
            x.mesh.vertices.size() != y.mesh.vertices.size() || x.mesh.faces.size() != y.mesh.faces.size())
            return false;
        if (!x.mesh.vertices.empty() &&
            !same_floats(x.mesh.vertices[0].data(), y.mesh.vertices[0].data(), 3 * x.mesh.vertices.size()))
            return false;
        for (std::size_t f = 0; f < x.mesh.faces.size(); ++f) {
            const host::Face &p = x.mesh.faces[f], &q = y.mesh.faces[f];
            if (p.corners.size() != q.corners.size() || !same_floats(p.normal.data(), q.normal.data(), 3))
                return false;
            for (std::size_t c = 0; c < p.corners.size(); ++c)
                if (p.corners[c].vertex != q.corners[c].vertex || !same_floats(&p.corners[c].tx, &q.corners[c].tx, 1) ||
                    !same_floats(&p.corners[c].ty, &q.corners[c].ty, 1))
                    return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string separator = "\n#MTL\n";
    const std::size_t split = input.find(separator);
    const std::string obj_text = input.substr(0, split);
    const std::string material_text =
        split == std::string::npos ? std::string() : input.substr(split + separator.size());

    formats::ObjReading ordered;
    ordered.parallel_from = std::string::npos;
    std::vector<formats::ModelObject> objects;
    std::string error;
    const bool read =
        formats::parse_obj_read(obj_text, "/nonexistent/fuzz.obj", objects, error, ordered, nullptr, &material_text);
    if (!read && error.empty())
        __builtin_trap(); // a refusal must say why

    formats::ObjReading pieces;
    pieces.threads = 2;
    pieces.parallel_from = 0;
    pieces.piece_bytes = 1 + obj_text.size() % 61;
    std::vector<formats::ModelObject> objects_in_pieces;
    std::string error_in_pieces;
    const bool read_in_pieces = formats::parse_obj_read(obj_text, "/nonexistent/fuzz.obj", objects_in_pieces,
                                                        error_in_pieces, pieces, nullptr, &material_text);
    if (read != read_in_pieces || error != error_in_pieces || (read && !same_objects(objects, objects_in_pieces)))
        __builtin_trap(); // the two readings disagree
    return 0;
}
