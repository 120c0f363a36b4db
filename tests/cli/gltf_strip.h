// The strip scene's source as glTF 2.0 with its buffer in a file of its own,
// for the tests that need a model that refers to more than its texture.
#pragma once

#include "tests/cli/strip_scene.h"

namespace cli_test {

// Writes folder/name (.gltf) and folder/buffer_name: the source strip in
// triangles, v pointing down the image as glTF has it, textured by texture.
inline void write_gltf_strip(const fs::path &folder, const std::string &name, const std::string &buffer_name,
                             const std::string &texture = "source.png", const std::string &asset_extra = "") {
    const std::vector<Polygon> triangles = triangulated(source_strip());
    std::string buffer;
    auto append = [&buffer](const void *data, std::size_t size) {
        buffer.append(static_cast<const char *>(data), size);
    };
    for (const Polygon &triangle : triangles)
        for (const Vec3 &p : triangle.positions)
            append(p.data(), sizeof p);
    for (const Polygon &triangle : triangles)
        for (const Vec2 &uv : triangle.uvs) {
            const float gltf_uv[2] = {uv[0], 1.0f - uv[1]};
            append(gltf_uv, sizeof gltf_uv);
        }
    write_text(folder / buffer_name, buffer);
    const std::string corners = std::to_string(triangles.size() * 3);
    const std::string positions_bytes = std::to_string(triangles.size() * 36);
    const std::string uv_bytes = std::to_string(triangles.size() * 24);
    write_text(folder / name, R"({"asset": {"version": "2.0"}, )" + asset_extra +
                                  R"("scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0}],
      "meshes": [{"name": "strip", "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
      "textures": [{"source": 0}], "images": [{"uri": ")" +
                                  texture + R"("}],
      "buffers": [{"uri": ")" + buffer_name +
                                  R"(", "byteLength": )" + std::to_string(buffer.size()) + R"(}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
                                  positions_bytes + R"(},
                      {"buffer": 0, "byteOffset": )" +
                                  positions_bytes + R"(, "byteLength": )" + uv_bytes + R"(}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
                                  corners + R"(, "type": "VEC3",
                     "min": [0, 0, 0], "max": [2, 1, 0]},
                    {"bufferView": 1, "componentType": 5126, "count": )" +
                                  corners + R"(, "type": "VEC2"}]})");
}

} // namespace cli_test
