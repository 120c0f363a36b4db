#include "pipeline/model_saving.h"

#include "finishing/output_conversion.h"
#include "formats/file_support.h"
#include "formats/gltf_new_model.h"
#include "formats/gltf_writer.h"
#include "formats/image_file.h"
#include "formats/png_writer.h"
#include "pipeline/bake_run.h"

#include <cctype>
#include <filesystem>
#include <map>

namespace pipeline {
namespace fs = std::filesystem;
namespace {

// The texture path as the saved model should name it: relative to the model's folder.
std::string texture_reference(const std::string &texture, const std::string &model) {
    std::error_code error;
    const fs::path folder = fs::absolute(model, error).parent_path();
    const fs::path relative = fs::proximate(fs::absolute(texture, error), folder, error);
    return error ? texture : relative.generic_string();
}

bool is_main_channel(const std::string &channel) {
    return channel.empty() || channel == "basecolor" || channel == "diffuse";
}

// glTF's channels as .mtl names them; metallic-roughness and occlusion have
// no .mtl map of their own.
std::string mtl_channel(const std::string &channel) {
    static const std::map<std::string, std::string> from_gltf{
        {"basecolor", "diffuse"}, {"emissive", "emissive"}, {"normal", "normal"}};
    auto found = from_gltf.find(channel);
    if (found != from_gltf.end())
        return found->second;
    return channel == "metallicroughness" || channel == "occlusion" ? "" : channel;
}

int save_own_format(const LoadedObject &destination, const std::string &save, const std::vector<BakedTexture> &baked,
                    std::ostream &err) {
    formats::ModelObject saved = destination.object;
    saved.textures.clear();
    saved.texture.clear();
    // The bake lays its texture out by the coordinates as stored: the
    // destination's repeat and offset, kept, would tile or move it again.
    saved.transform = host::TextureTransform{};
    for (const BakedTexture &texture : baked) {
        const std::string reference = texture_reference(texture.file, save);
        if (is_main_channel(texture.channel) && saved.texture.empty())
            saved.texture = reference;
        const std::string channel = mtl_channel(texture.channel.empty() ? "diffuse" : texture.channel);
        if (channel.empty()) {
            err << "ovelline: " << save << ": a .mtl has no map for " << texture.channel << "; " << texture.file
                << " is not named in it\n";
            continue;
        }
        formats::MaterialTexture map;
        map.channel = channel;
        map.texture = reference;
        saved.textures.push_back(map);
    }
    if (saved.texture.empty() && !baked.empty())
        saved.texture = texture_reference(baked.front().file, save);
    std::string error;
    if (!formats::save_model(save, saved, error)) {
        err << "ovelline: " << error << '\n';
        return exit_bake_failed;
    }
    return exit_success;
}

// The baked textures as a glTF file takes them: PNG bytes for a .glb, PNG
// files beside a .gltf (named after the channel, prefixed with part when
// given). Textures of channels glTF has no slot for are named on err and
// left out. False, with the message on err, when one cannot be read or written.
bool gltf_textures(const std::vector<BakedTexture> &baked, const std::string &save, const std::string &part,
                   std::vector<formats::GltfNewTexture> &textures, std::ostream &err) {
    const bool binary = formats::lower_extension(save) == "glb";
    std::string error;
    for (const BakedTexture &texture : baked) {
        formats::GltfNewTexture replacement;
        replacement.channel = gltf_channel(texture.channel);
        if (replacement.channel.empty()) {
            err << "ovelline: " << save << ": a glTF material has no " << texture.channel << " texture; "
                << texture.file << " is not in it\n";
            continue;
        }
        host::Image image;
        if (!formats::load_image(texture.file, image, error)) {
            err << "ovelline: " << error << '\n';
            return false;
        }
        if (binary) {
            if (!formats::encode_png(image, replacement.png, error)) {
                err << "ovelline: " << texture.file << ": " << error << '\n';
                return false;
            }
        } else {
            const std::string file =
                gltf_texture_file(save, part.empty() ? replacement.channel : part + "_" + replacement.channel);
            if (!finishing::replace_with_png(file, image, error)) {
                err << "ovelline: " << error << '\n';
                return false;
            }
            replacement.uri = fs::path(file).filename().generic_string();
        }
        textures.push_back(std::move(replacement));
    }
    return true;
}

// The objects' baked textures into the glTF file model, saved as save;
// files beside a .gltf named after the channel, and the object too when
// by_object.
int save_gltf(const std::string &model, const std::string &save, const std::vector<SavedObject> &objects,
              bool by_object, std::ostream &err) {
    const bool binary = formats::lower_extension(save) == "glb";
    std::vector<formats::GltfMeshTextures> meshes;
    for (const SavedObject &object : objects) {
        meshes.push_back({object.name, {}});
        if (!gltf_textures(object.baked, save, by_object ? file_name_part(object.name) : "", meshes.back().textures,
                           err))
            return exit_bake_failed;
    }
    std::string data, saved, error;
    if (!formats::read_whole_file(model, data, error) ||
        !formats::gltf_with_new_textures(data, model, meshes, binary, save, saved, error) ||
        !finishing::replace_file(save, saved, error)) {
        err << "ovelline: " << error << '\n';
        return exit_bake_failed;
    }
    return exit_success;
}

// A destination read from .ac or .obj saved as a new glTF model of its mesh.
int save_new_gltf(const LoadedObject &destination, const std::string &save, const std::vector<BakedTexture> &baked,
                  std::ostream &err) {
    std::vector<formats::GltfNewTexture> textures;
    if (!gltf_textures(baked, save, "", textures, err))
        return exit_bake_failed;
    std::string saved, error;
    if (!formats::gltf_of_object(destination.object, textures, formats::lower_extension(save) == "glb", save, saved,
                                 error) ||
        !finishing::replace_file(save, saved, error)) {
        err << "ovelline: " << error << '\n';
        return exit_bake_failed;
    }
    return exit_success;
}

} // namespace

std::string file_name_part(const std::string &name) {
    std::string safe = name.empty() ? std::string("object") : name;
    for (char &c : safe)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            c = '_';
    return safe;
}

std::string gltf_channel(const std::string &channel) {
    if (channel.empty() || channel == "diffuse" || channel == "basecolor")
        return "basecolor";
    for (const char *same : {"metallicroughness", "normal", "occlusion", "emissive"})
        if (channel == same)
            return channel;
    return "";
}

std::string gltf_texture_file(const std::string &save, const std::string &channel) {
    const fs::path path(save);
    return (path.parent_path() / (path.stem().string() + "_" + channel + ".png")).string();
}

int save_destination(const LoadedObject &destination, const std::string &save, const std::vector<BakedTexture> &baked,
                     std::ostream &err) {
    const std::string extension = formats::lower_extension(save);
    const std::string model = formats::lower_extension(destination.argument.model);
    const bool from_gltf = model == "gltf" || model == "glb";
    if ((extension == "gltf" || extension == "glb") && from_gltf)
        return save_gltf(destination.argument.model, save, {{destination.object.mesh.name, baked}}, false, err);
    if (extension == "gltf" || extension == "glb")
        return save_new_gltf(destination, save, baked, err);
    return save_own_format(destination, save, baked, err);
}

} // namespace pipeline

namespace pipeline {

int save_gltf_objects(const std::string &destination_model, const std::string &save,
                      const std::vector<SavedObject> &objects, std::ostream &err) {
    return save_gltf(destination_model, save, objects, true, err);
}

} // namespace pipeline
