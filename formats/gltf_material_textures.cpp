/*
 * Collects the textures of one glTF material as MaterialTexture entries appended to the caller's
 * vector. gltf_material_textures passes the five slots to add_texture in a fixed order and stops
 * at the first that fails, so entries from earlier slots may already be in the vector when it
 * returns false. add_texture checks the indices, has read_transform fill in the coordinate set,
 * repeat and offset, and then takes the image as decoded pixels or as a path beside the model
 * file. No state is kept between calls.
 */
#include "formats/gltf_material_textures.h"
#include "formats/file_support.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace formats {
namespace {

// The highest TEXCOORD_n a material may name.
constexpr int max_texcoord_set = 15;

// One pass over the text: a '%' followed by two hex digits becomes that byte, and anything else is
// copied as it stands. "a%20b" gives "a b", a trailing "%2" is kept, and "%2520" gives "%20"
// because decoded bytes are not looked at again.
std::string percent_decoded(const std::string &uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // The casts matter for UTF-8 names: isxdigit is undefined for a negative char.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// A number or a two-number array of a JSON value, as tinygltf keeps extensions.
bool number_pair(const tinygltf::Value &value, double &x, double &y) {
    // On false x and y are left untouched. Both elements must be numbers before either is read.
    if (!value.IsArray() || value.ArrayLen() != 2 || !value.Get(0).IsNumber() || !value.Get(1).IsNumber())
        return false;
    x = value.Get(0).GetNumberAsDouble();
    y = value.Get(1).GetNumberAsDouble();
    return true;
}

// KHR_texture_transform maps glTF's (u, v) to offset + scale * (u, v) (with
// no rotation). The host's ty is 1 - v, and the plug-in fetches
// (tx * repeat + offset), so in the host's terms the y offset becomes
// 1 - offset_v - scale_v.
template <typename Info>
bool read_transform(const Info &info, const std::string &where, MaterialTexture &texture, std::string &error) {
    // Without the extension the texture keeps MaterialTexture's own repeat and offset.
    auto extension = info.extensions.find("KHR_texture_transform");
    if (extension == info.extensions.end())
        return true;
    const tinygltf::Value &transform = extension->second;
    double offset_u = 0, offset_v = 0, scale_u = 1, scale_v = 1;
    if (transform.Has("rotation")) {
        const tinygltf::Value &rotation = transform.Get("rotation");
        if (!rotation.IsNumber() || rotation.GetNumberAsDouble() != 0.0) {
            error = where +
                    " is turned by KHR_texture_transform's rotation, which the bake cannot follow; "
                    "bake it with the rotation taken out";
            return false;
        }
    }
    // A member that is absent keeps its default (offset 0, scale 1); only one that is present and
    // malformed is an error.
    if ((transform.Has("offset") && !number_pair(transform.Get("offset"), offset_u, offset_v)) ||
        (transform.Has("scale") && !number_pair(transform.Get("scale"), scale_u, scale_v))) {
        error = where + ": KHR_texture_transform's offset and scale must be two numbers each";
        return false;
    }
    if (transform.Has("texCoord")) {
        // Checked as a double: converting 1e30 or NaN to int is undefined.
        const tinygltf::Value &set = transform.Get("texCoord");
        const double number = set.IsNumber() ? set.GetNumberAsDouble() : -1.0;
        if (!(number >= 0 && number <= max_texcoord_set && number == std::floor(number))) {
            char text[32] = "not a number";
            if (set.IsNumber())
                std::snprintf(text, sizeof text, "%g", number);
            error = where + ": KHR_texture_transform's texCoord " + text +
                    " is no texture coordinate set (a whole number from 0 to " + std::to_string(max_texcoord_set) + ")";
            return false;
        }
        // Replaces the set add_texture took from the texture info, since the extension's texCoord
        // overrides it.
        texture.texcoord_set = static_cast<int>(number);
    }
    texture.transform.repeat_x = static_cast<float>(scale_u);
    texture.transform.repeat_y = static_cast<float>(scale_v);
    texture.transform.offset_x = static_cast<float>(offset_u);
    // Follows from putting v = 1 - ty into offset_v + scale_v * v and flipping the result. With
    // offset_v 0.25 and scale_v 0.5 this is 0.25: v = 0 is ty = 1, fetched at 1 * 0.5 + 0.25 =
    // 0.75, which is 1 - 0.25. The defaults give 0.
    texture.transform.offset_y = static_cast<float>(1.0 - offset_v - scale_v);
    return true;
}

// A template because tinygltf's plain, normal and occlusion texture infos are separate types that
// share the members index, texCoord and extensions.
template <typename Info>
bool add_texture(const tinygltf::Model &model, const Info &info, const char *channel, const std::string &where,
                 const std::string &path, std::vector<MaterialTexture> &textures, std::string &error) {
    // tinygltf leaves the index at -1 for a slot the material does not use, so this is success
    // with nothing appended.
    if (info.index < 0)
        return true;
    const std::string name = path + ": " + where;
    if (static_cast<std::size_t>(info.index) >= model.textures.size()) {
        error = name + " names texture " + std::to_string(info.index) + ", which does not exist";
        return false;
    }
    MaterialTexture texture;
    texture.channel = channel;
    texture.texcoord_set = info.texCoord > 0 ? info.texCoord : 0;
    if (!read_transform(info, name, texture, error))
        return false;
    // Tested after read_transform, because the extension may have replaced the set: a base set of
    // 20 overridden by 1 passes, while 20 alone fails.
    if (texture.texcoord_set < 0 || texture.texcoord_set > max_texcoord_set) {
        error = name + " names texture coordinate set " + std::to_string(texture.texcoord_set);
        return false;
    }
    const int source = model.textures[static_cast<std::size_t>(info.index)].source;
    if (source < 0 || static_cast<std::size_t>(source) >= model.images.size())
        return true; // a texture without an image (an extension's) is not baked
    const tinygltf::Image &image = model.images[static_cast<std::size_t>(source)];
    // Decoded pixels win over a uri; image.component, the number of channels, becomes the host
    // image's depth.
    if (!image.image.empty()) {
        host::Image embedded;
        embedded.width = image.width;
        embedded.height = image.height;
        embedded.depth = image.component;
        embedded.pixels = image.image;
        texture.embedded_texture = std::move(embedded);
    } else if (!image.uri.empty()) {
        // A glTF uri is percent-encoded but file names on disk are not, so it is decoded before
        // the path is built.
        texture.texture = resolve_beside(path, percent_decoded(image.uri));
    } else {
        return true;
    }
    // This has to be if constexpr: the other info types have no scale member, and the branch must
    // be discarded for them to compile.
    if constexpr (std::is_same_v<Info, tinygltf::NormalTextureInfo>) {
        texture.tangent_space_normals = true;
        texture.normal_scale = info.scale;
    }
    textures.push_back(std::move(texture));
    return true;
}

} // namespace

bool gltf_material_textures(const tinygltf::Model &model, int material, const std::string &path,
                            std::vector<MaterialTexture> &textures, std::string &error) {
    // A primitive without a material has index -1; that, like an index past the end, yields no
    // textures and no error.
    if (material < 0 || static_cast<std::size_t>(material) >= model.materials.size())
        return true;
    const tinygltf::Material &m = model.materials[static_cast<std::size_t>(material)];
    const std::string where = "material " + std::to_string(material) + "'s ";
    return add_texture(model, m.pbrMetallicRoughness.baseColorTexture, "basecolor", where + "baseColorTexture", path,
                       textures, error) &&
           add_texture(model, m.pbrMetallicRoughness.metallicRoughnessTexture, "metallicroughness",
                       where + "metallicRoughnessTexture", path, textures, error) &&
           add_texture(model, m.normalTexture, "normal", where + "normalTexture", path, textures, error) &&
           add_texture(model, m.occlusionTexture, "occlusion", where + "occlusionTexture", path, textures, error) &&
           add_texture(model, m.emissiveTexture, "emissive", where + "emissiveTexture", path, textures, error);
}

} // namespace formats
