// Writer of Wavefront .obj with its own .mtl beside it.
#include "formats/file_writer.h"
#include "formats/model_writers.h"
#include "formats/number_text.h"

#include <filesystem>

namespace formats {
namespace {

// Gives the one name that obj_text writes after o and usemtl and mtl_text writes after newmtl; the
// two files are tied together only if these agree. Blanks and line breaks become underscores
// because a reader may end the name at the first blank: "old wood" gives "old_wood". An unnamed
// mesh gets "material".
std::string material_name(const ModelObject &object) {
    std::string name = object.mesh.name.empty() ? std::string("material") : object.mesh.name;
    for (char &c : name)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            c = '_';
    return name;
}

} // namespace

// Swaps only the last extension, so "a/b.v2.obj" gives "a/b.v2.mtl"; a path without one gains
// .mtl.
std::string obj_material_path(const std::string &obj_path) {
    return std::filesystem::path(obj_path).replace_extension(".mtl").string();
}

std::string obj_text(const ModelObject &object, const std::string &material_file_name) {
    const host::Mesh &mesh = object.mesh;
    std::string out = "mtllib " + material_file_name + "\n";
    out += "o " + material_name(object) + "\n";
    for (const auto &v : mesh.vertices)
        out += "v " + float_text(v[0]) + " " + float_text(v[1]) + " " + float_text(v[2]) + "\n";
    // One vt per corner, with no sharing between corners. The f lines below number them by walking
    // faces and corners in this same order, so the two loops must change together.
    for (const host::Face &face : mesh.faces)
        for (const host::Corner &corner : face.corners)
            out += "vt " + float_text(corner.tx) + " " + float_text(corner.ty) + "\n";
    out += "usemtl " + material_name(object) + "\n";
    // Runs on across faces, since .obj indices count from 1 over the whole file: after a first
    // triangle using 1 to 3, the next face starts at 4.
    std::size_t texcoord = 0;
    for (const host::Face &face : mesh.faces) {
        out += "f";
        for (const host::Corner &corner : face.corners)
            out += " " + std::to_string(corner.vertex + 1) + "/" + std::to_string(++texcoord);
        out += "\n";
    }
    return out;
}

std::string mtl_text(const ModelObject &object) {
    const host::TextureTransform &transform = object.transform;
    std::string out = "newmtl " + material_name(object) + "\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
    if (!object.texture.empty()) {
        out += "map_Kd";
        // Options have to stand before the file name on a map line; a repeat of 1 and an offset of
        // 0 are the format's defaults and are left out.
        if (transform.repeat_x != 1.0f || transform.repeat_y != 1.0f)
            out += " -s " + float_text(transform.repeat_x) + " " + float_text(transform.repeat_y) + " 1";
        if (transform.offset_x != 0.0f || transform.offset_y != 0.0f)
            out += " -o " + float_text(transform.offset_x) + " " + float_text(transform.offset_y) + " 0";
        out += " " + object.texture + "\n";
    }
    // The other maps of the material; the diffuse one is map_Kd above.
    static const std::pair<const char *, const char *> keywords[] = {
        {"specular", "map_Ks"}, {"shininess", "map_Ns"}, {"alpha", "map_d"},       {"bump", "map_Bump"},
        {"normal", "norm"},     {"emissive", "map_Ke"},  {"displacement", "disp"},
    };
    // A channel missing from the table adds no line.
    for (const MaterialTexture &texture : object.textures)
        for (const auto &[channel, keyword] : keywords)
            if (texture.channel == channel)
                out += std::string(keyword) + " " + texture.texture + "\n";
    return out;
}

bool save_obj(const std::string &path, const ModelObject &object, std::string &error) {
    const std::string material_path = obj_material_path(path);
    // The mtllib line carries the bare file name, so the pair can move to another folder together.
    const std::string material_file = std::filesystem::path(material_path).filename().string();
    return write_files({{material_path, mtl_text(object)}, {path, obj_text(object, material_file)}}, error);
}

} // namespace formats
