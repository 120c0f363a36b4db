// The glTF writer on fuzzed source models: whatever it saves, with the first
// mesh's base colour replaced by a baked image, our reader reads back with
// every mesh's geometry and texture coordinates exactly as the source had
// them, and that mesh textured by the new image.
#include "formats/gltf_writer.h"
#include "formats/model_file.h"
#include "formats/png_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_mesh(const host::Mesh &a, const host::Mesh &b) {
    if (a.name != b.name || a.vertices.size() != b.vertices.size() || a.faces.size() != b.faces.size())
        return false;
    for (std::size_t v = 0; v < a.vertices.size(); ++v)
        for (int i = 0; i < 3; ++i)
            if (!same_bits(a.vertices[v][i], b.vertices[v][i]))
                return false;
    for (std::size_t f = 0; f < a.faces.size(); ++f) {
        if (a.faces[f].corners.size() != b.faces[f].corners.size())
            return false;
        for (std::size_t c = 0; c < a.faces[f].corners.size(); ++c) {
            const host::Corner &x = a.faces[f].corners[c], &y = b.faces[f].corners[c];
            if (x.vertex != y.vertex || !same_bits(x.tx, y.tx) || !same_bits(x.ty, y.ty))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string source(reinterpret_cast<const char *>(data), size);
    std::vector<formats::ModelObject> before;
    std::string error;
    if (!formats::parse_gltf(source, "/nowhere/source.gltf", before, error) || before.empty())
        return 0;

    host::Image baked{2, 2, 3, std::vector<unsigned char>(12, 0x5A)};
    formats::GltfNewTexture texture;
    texture.channel = "basecolor";
    if (!formats::encode_png(baked, texture.png, error))
        __builtin_trap();
    texture.uri = "baked.png";
    const std::vector<formats::GltfMeshTextures> meshes{{before.front().mesh.name, {texture}}};
    for (bool binary : {true, false}) {
        std::string saved;
        if (!formats::gltf_with_new_textures(source, "/nowhere/source.gltf", meshes, binary,
                                             binary ? "/nowhere/saved.glb" : "/nowhere/saved.gltf", saved, error)) {
            if (error.empty())
                __builtin_trap();
            continue;
        }
        std::vector<formats::ModelObject> after;
        if (!formats::parse_gltf(saved, binary ? "/nowhere/saved.glb" : "/nowhere/saved.gltf", after, error)) {
            std::fprintf(stderr, "gltf_writer_fuzzer: the saved file does not read back: %s\n", error.c_str());
            __builtin_trap();
        }
        if (after.size() != before.size())
            __builtin_trap();
        for (std::size_t i = 0; i < after.size(); ++i)
            if (!same_mesh(before[i].mesh, after[i].mesh)) {
                std::fprintf(stderr, "gltf_writer_fuzzer: mesh %zu reads back changed\n", i);
                __builtin_trap();
            }
        // The baked image: inside a .glb, by name beside a .gltf (a mesh
        // without faces has no material to carry it).
        const formats::ModelObject &first = after.front();
        if (first.mesh.faces.empty())
            continue;
        const bool textured = binary ? first.embedded_texture && first.embedded_texture->pixels == baked.pixels
                                     : first.texture == "/nowhere/baked.png";
        if (!textured) {
            std::fprintf(stderr, "gltf_writer_fuzzer: the first mesh does not carry the baked image\n");
            __builtin_trap();
        }
    }
    return 0;
}
