// Model files to host meshes and back: AC3D .ac, Wavefront .obj/.mtl, glTF 2.0.
//
// Every loader hands on each object's positions where the file places them
// (glTF nodes' transforms and .ac loc and rot applied through the hierarchy),
// its texture coordinates as stored, one face per polygon with its corners in
// file order (reversed where a transform mirrors, so that faces keep facing
// outward), the file's face flags (0 where the format has none) and a unit
// face normal by Newell's method. Errors read "FILE:LINE: what", or "FILE:
// what" where no line applies.
#pragma once

#include "host/host.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace formats {

// One texture of an object's material: what --all-textures bakes, channel
// by channel. glTF: basecolor, metallicroughness, normal, occlusion,
// emissive; .mtl: diffuse (map_Kd), specular (map_Ks), shininess (map_Ns),
// alpha (map_d), bump (map_Bump, bump), normal (norm), emissive (map_Ke),
// displacement (disp).
struct MaterialTexture {
    std::string channel;
    std::string texture; // as ModelObject::texture
    std::optional<host::Image> embedded_texture;
    host::TextureTransform transform;
    // glTF: the texture coordinate set the material names for it. When it is
    // not the set the mesh's corners hold, texcoords has that set's (tx, ty)
    // for every corner, face after face; otherwise texcoords is empty.
    int texcoord_set = 0;
    std::vector<std::array<float, 2>> texcoords;
    // glTF's normalTexture: a tangent-space normal map, read with this scale.
    bool tangent_space_normals = false;
    double normal_scale = 1.0;
};

struct ModelObject {
    host::Mesh mesh;
    // Texture image path, resolved against the folder of the file that names
    // it (the .ac, the .mtl or the .gltf); empty when the object names none.
    std::string texture;
    // glTF images held inside the file (.glb buffers, data URIs), already
    // decoded; texture is then empty.
    std::optional<host::Image> embedded_texture;
    // .ac texrep/texoff; .obj map_Kd -s/-o; glTF KHR_texture_transform.
    host::TextureTransform transform;
    // When the object has no texture: why, as the end of "the object has no
    // texture: ..." (e.g. "its material library box.mtl cannot be read: ...").
    std::string no_texture_reason;
    // Every texture of the object's material, the one above among them
    // (an .ac object's one texture is its diffuse map).
    std::vector<MaterialTexture> textures;
    // Faces whose corners the file gives no texture coordinates (they read
    // 0, 0): an .obj face without vt, a glTF primitive without the
    // TEXCOORD_n its base colour texture uses (TEXCOORD_0 without one).
    std::size_t faces_without_texcoords = 0;
};

// Picks the format by extension (.ac, .obj, .gltf, .glb; any letter case).
// files_read, when given, gets every other file the model made us read: its
// .mtl files and glTF buffers (texture images are the caller's to read).
bool load_model(const std::string &path, std::vector<ModelObject> &objects, std::string &error,
                std::vector<std::string> *files_read = nullptr);

// Writes one object as .ac or as .obj (with a .mtl beside it, see
// obj_material_path) by extension, its positions as they are (where the
// source file placed them: an .ac is written without loc or rot). The texture line or map_Kd holds
// object.texture exactly as given; no texture line when it is empty.
bool save_model(const std::string &path, const ModelObject &object, std::string &error);

// The .mtl file that save_model writes beside an .obj: same folder and stem.
std::string obj_material_path(const std::string &obj_path);

// The parsers behind load_model, over text already in memory. path names the
// text in messages and its folder is where texture (and .mtl) names resolve.
bool parse_ac(const std::string &text, const std::string &path, std::vector<ModelObject> &objects, std::string &error);
// With material_text given, every mtllib of the .obj reads that text in place
// of a file (the .mtl is then taken to sit beside path).
bool parse_obj(const std::string &text, const std::string &path, std::vector<ModelObject> &objects, std::string &error,
               const std::string *material_text = nullptr, std::vector<std::string> *files_read = nullptr);

// How an .obj is read: a text of parallel_from bytes or more is cut into
// pieces of about piece_bytes (0: one a thread) at line breaks and read on
// `threads` threads, with the results, byte for byte, and the messages of
// the serial reading (which takes over wherever a piece holds anything but
// plainly written lines).
struct ObjReading {
    unsigned threads = 1;
    std::size_t parallel_from = std::size_t{2} << 20;
    std::size_t piece_bytes = 0;
};
// parse_obj as `reading` says; in_parallel, when given, tells whether the
// parallel reading took the text.
bool parse_obj_read(const std::string &text, const std::string &path, std::vector<ModelObject> &objects,
                    std::string &error, const ObjReading &reading, bool *in_parallel = nullptr,
                    const std::string *material_text = nullptr, std::vector<std::string> *files_read = nullptr);
// The threads parse_obj and load_model read large files on (0, the
// default: every core).
void set_reading_threads(unsigned threads);
// .gltf (JSON) or .glb (binary), told apart by the binary header's magic.
bool parse_gltf(const std::string &data, const std::string &path, std::vector<ModelObject> &objects, std::string &error,
                std::vector<std::string> *files_read = nullptr);

} // namespace formats
