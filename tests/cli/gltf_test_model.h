// Small glTF files for the command's tests: meshes of triangles, each corner
// with its own vertex, one or more texture coordinate sets, and the
// material, texture and image records the test writes itself.
#pragma once

#include "tests/cli/cli_test_support.h"

#include <nlohmann/json.hpp>

namespace cli_test {

struct GltfMesh {
    std::string name;
    std::vector<Polygon> triangles;           // uvs in the host's terms (v up); TEXCOORD_0
    std::vector<std::vector<Vec2>> more_sets; // TEXCOORD_1, ...: one (u, v up) per corner, triangle after triangle
    int material = 0;
};

// Writes path (.gltf) and its buffer (same stem, .bin). materials, textures
// and images go into the file as given; one node per mesh, node i named
// "node i", translated by (i, 0, 0). The members of replaced (nodes,
// scenes, ...) take the place of those made here.
inline void write_gltf(const fs::path &path, const std::vector<GltfMesh> &meshes, const nlohmann::json &materials,
                       const nlohmann::json &textures, const nlohmann::json &images,
                       const nlohmann::json &extensions_used = nlohmann::json::array(),
                       const nlohmann::json &replaced = nlohmann::json::object()) {
    std::string buffer;
    nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array();
    nlohmann::json gltf_meshes = nlohmann::json::array(), nodes = nlohmann::json::array(),
                   scene_nodes = nlohmann::json::array();
    auto add_view = [&](const std::string &bytes, std::size_t count, const char *type) {
        views.push_back({{"buffer", 0}, {"byteOffset", buffer.size()}, {"byteLength", bytes.size()}});
        buffer += bytes;
        nlohmann::json accessor = {
            {"bufferView", views.size() - 1}, {"componentType", 5126}, {"count", count}, {"type", type}};
        accessors.push_back(accessor);
        return static_cast<int>(accessors.size() - 1);
    };
    auto uv_bytes = [](const std::vector<Vec2> &uvs) {
        std::string bytes;
        for (const Vec2 &uv : uvs) {
            const float gltf_uv[2] = {uv[0], 1.0f - uv[1]}; // glTF's v runs down the image
            bytes.append(reinterpret_cast<const char *>(gltf_uv), sizeof gltf_uv);
        }
        return bytes;
    };
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const GltfMesh &mesh = meshes[m];
        std::string positions;
        std::vector<Vec2> uvs;
        Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
        for (const Polygon &triangle : mesh.triangles)
            for (std::size_t k = 0; k < 3; ++k) {
                const Vec3 &p = triangle.positions[k];
                positions.append(reinterpret_cast<const char *>(p.data()), sizeof p);
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], p[i]);
                    high[i] = std::max(high[i], p[i]);
                }
                uvs.push_back(triangle.uvs[k]);
            }
        const std::size_t corners = uvs.size();
        const int position = add_view(positions, corners, "VEC3");
        accessors[position]["min"] = {low[0], low[1], low[2]};
        accessors[position]["max"] = {high[0], high[1], high[2]};
        nlohmann::json attributes = {{"POSITION", position}, {"TEXCOORD_0", add_view(uv_bytes(uvs), corners, "VEC2")}};
        for (std::size_t s = 0; s < mesh.more_sets.size(); ++s)
            attributes["TEXCOORD_" + std::to_string(s + 1)] = add_view(uv_bytes(mesh.more_sets[s]), corners, "VEC2");
        gltf_meshes.push_back(
            {{"name", mesh.name}, {"primitives", {{{"attributes", attributes}, {"material", mesh.material}}}}});
        nodes.push_back({{"name", "node " + std::to_string(m)}, {"mesh", m}, {"translation", {m, 0, 0}}});
        scene_nodes.push_back(m);
    }
    const fs::path bin = fs::path(path).replace_extension(".bin");
    write_text(bin, buffer);
    nlohmann::json gltf = {{"asset", {{"version", "2.0"}}},
                           {"scene", 0},
                           {"scenes", {{{"nodes", scene_nodes}}}},
                           {"nodes", nodes},
                           {"meshes", gltf_meshes},
                           {"materials", materials},
                           {"textures", textures},
                           {"images", images},
                           {"buffers", {{{"uri", bin.filename().string()}, {"byteLength", buffer.size()}}}},
                           {"bufferViews", views},
                           {"accessors", accessors}};
    if (!extensions_used.empty())
        gltf["extensionsUsed"] = extensions_used;
    for (const auto &[key, value] : replaced.items())
        gltf[key] = value;
    write_text(path, gltf.dump(1));
}

} // namespace cli_test
