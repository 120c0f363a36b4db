#include "formats/gltf_writer.h"
#include "formats/file_support.h"
#include "formats/gltf_empty_objects.h"
#include "formats/gltf_library.h"
#include "formats/gltf_objects.h"
#include "formats/gltf_unused_images.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace formats {
namespace {

// The texture reference of a channel, and its KHR_texture_transform to drop.
template <typename Info>
void point_at(Info &info, int texture) {
    // Only the index changes: the reference keeps its texCoord, so the new image is sampled with
    // the same coordinate set as before.
    info.index = texture;
    info.extensions.erase("KHR_texture_transform");
}

// Returns false for an unknown channel and leaves the material as it was. The names must stay the
// same as in channel_texture.
bool set_channel(tinygltf::Material &material, const std::string &channel, int texture) {
    if (channel == "basecolor")
        point_at(material.pbrMetallicRoughness.baseColorTexture, texture);
    else if (channel == "metallicroughness")
        point_at(material.pbrMetallicRoughness.metallicRoughnessTexture, texture);
    else if (channel == "normal")
        point_at(material.normalTexture, texture);
    else if (channel == "occlusion")
        point_at(material.occlusionTexture, texture);
    else if (channel == "emissive")
        point_at(material.emissiveTexture, texture);
    else
        return false;
    return true;
}

// Gives -1 for an unknown channel as well as for one without a texture; the caller then has no
// sampler to carry over.
int channel_texture(const tinygltf::Material &material, const std::string &channel) {
    if (channel == "basecolor")
        return material.pbrMetallicRoughness.baseColorTexture.index;
    if (channel == "metallicroughness")
        return material.pbrMetallicRoughness.metallicRoughnessTexture.index;
    if (channel == "normal")
        return material.normalTexture.index;
    if (channel == "occlusion")
        return material.occlusionTexture.index;
    if (channel == "emissive")
        return material.emissiveTexture.index;
    return -1;
}

bool is_data_uri(const std::string &uri) { return uri.rfind("data:", 0) == 0; }

// An external file the saved model still names, named from its new folder.
std::string moved_uri(const std::string &uri, const std::string &source_path, const std::string &saved_path) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path file = fs::absolute(resolve_beside(source_path, uri), failure);
    const fs::path folder = fs::absolute(saved_path, failure).parent_path();
    // For the file /a/t.png and the folder /a/out this is ../t.png. Where no relative path exists,
    // as between two Windows drives, proximate gives the file's own path. generic_string then
    // writes forward slashes, as a URI needs.
    const fs::path relative = fs::proximate(file, folder, failure);
    return failure ? uri : relative.generic_string();
}

} // namespace

namespace {

// The materials of a part's primitives, each made the part's alone: its
// primitives without one get one new one; one that a primitive outside the
// part uses too (of another mesh, or of this mesh's other materials) is
// copied (once per material) for the part. A part of a mesh of several
// materials gives the new or copied material the name its object is known
// by, so that the saved file's object keeps its name.
std::set<int> own_materials(tinygltf::Model &model, const GltfObjectPart &part) {
    std::set<int> materials;
    std::map<int, int> copies;
    tinygltf::Mesh &mesh = model.meshes[static_cast<std::size_t>(part.mesh)];
    // How many primitives outside the part use each material.
    const std::set<int> own(part.primitives.begin(), part.primitives.end());
    std::map<int, std::size_t> outside;
    for (std::size_t m = 0; m < model.meshes.size(); ++m)
        for (std::size_t q = 0; q < model.meshes[m].primitives.size(); ++q)
            if (static_cast<int>(m) != part.mesh || own.count(static_cast<int>(q)) == 0)
                ++outside[model.meshes[m].primitives[q].material];
    const bool split = !part.material_label.empty();
    int added = -1; // the new material of the part's primitives without one
    for (int p : part.primitives) {
        tinygltf::Primitive &primitive = mesh.primitives[static_cast<std::size_t>(p)];
        if (primitive.material < 0 || static_cast<std::size_t>(primitive.material) >= model.materials.size()) {
            if (added < 0) {
                model.materials.emplace_back();
                model.materials.back().name = split ? part.material_label : part.name;
                added = static_cast<int>(model.materials.size() - 1);
            }
            primitive.material = added;
        }
        auto copy = copies.find(primitive.material);
        if (copy != copies.end()) {
            primitive.material = copy->second;
        } else if (outside[primitive.material] > 0) {
            model.materials.push_back(model.materials[static_cast<std::size_t>(primitive.material)]);
            if (split)
                model.materials.back().name = part.material_label;
            copies[primitive.material] = static_cast<int>(model.materials.size() - 1);
            primitive.material = static_cast<int>(model.materials.size() - 1);
        }
        materials.insert(primitive.material);
    }
    return materials;
}

} // namespace

bool gltf_with_new_textures(const std::string &source_data, const std::string &source_path,
                            const std::vector<GltfMeshTextures> &meshes, bool binary, const std::string &saved_path,
                            std::string &saved, std::string &error) {
    tinygltf::Model model;
    if (!load_gltf_model(source_data, source_path, model, error))
        return false;
    for (tinygltf::Image &image : model.images)
        if (!image.uri.empty() && !is_data_uri(image.uri))
            image.uri = moved_uri(image.uri, source_path, saved_path);
    if (binary && model.buffers.empty())
        model.buffers.emplace_back();
    for (tinygltf::Buffer &buffer : model.buffers)
        buffer.uri.clear(); // every buffer is written inside the file

    // The parts as the reader found them in the file as it was, before any
    // material is copied.
    std::vector<GltfObjectPart> parts;
    if (!gltf_object_parts(model, source_path, parts, error))
        return false;
    for (const GltfMeshTextures &changed : meshes) {
        auto part = std::find_if(parts.begin(), parts.end(),
                                 [&](const GltfObjectPart &each) { return each.name == changed.object_name; });
        if (part == parts.end()) {
            error = source_path + ": holds no object named '" + changed.object_name + "'";
            return false;
        }
        const std::set<int> materials = own_materials(model, *part);
        for (const GltfNewTexture &texture : changed.textures) {
            tinygltf::Image image;
            image.name = changed.object_name + "_" + texture.channel;
            if (binary) {
                std::vector<unsigned char> &data = model.buffers.front().data;
                data.resize((data.size() + 3) / 4 * 4, 0);
                tinygltf::BufferView view;
                view.buffer = 0;
                view.byteOffset = data.size();
                view.byteLength = texture.png.size();
                data.insert(data.end(), texture.png.begin(), texture.png.end());
                model.bufferViews.push_back(view);
                image.bufferView = static_cast<int>(model.bufferViews.size() - 1);
                image.mimeType = "image/png";
            } else {
                image.uri = texture.uri;
            }
            model.images.push_back(std::move(image));
            const int new_image = static_cast<int>(model.images.size() - 1);
            for (int m : materials) {
                tinygltf::Material &material = model.materials[static_cast<std::size_t>(m)];
                const int old = channel_texture(material, texture.channel);
                const bool had_one = old >= 0 && static_cast<std::size_t>(old) < model.textures.size();
                int used = -1;
                if (had_one && texture_uses(model, old) == 1) {
                    // This channel alone used the texture: it shows the new
                    // image, and the old image goes if nothing else shows it.
                    tinygltf::Texture &own = model.textures[static_cast<std::size_t>(old)];
                    own.source = new_image;
                    for (auto entry = own.extensions.begin(); entry != own.extensions.end();)
                        entry = entry->second.Has("source") ? own.extensions.erase(entry) : std::next(entry);
                    used = old;
                } else {
                    tinygltf::Texture new_texture;
                    new_texture.source = new_image;
                    if (had_one)
                        new_texture.sampler = model.textures[static_cast<std::size_t>(old)].sampler;
                    model.textures.push_back(new_texture);
                    used = static_cast<int>(model.textures.size() - 1);
                }
                if (!set_channel(material, texture.channel, used)) {
                    error = saved_path + ": glTF has no " + texture.channel + " texture";
                    return false;
                }
            }
        }
    }

    // The images the new ones replaced, with their bytes.
    remove_unused_images(model);

    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, stream, !binary, binary)) {
        error = saved_path + ": cannot write the glTF model";
        return false;
    }
    saved = with_empty_objects(stream.str(), binary);
    return true;
}

} // namespace formats
