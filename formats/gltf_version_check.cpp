/*
 * Turns a glTF file's raw bytes into the end of a sentence telling why it cannot be read, or into
 * an empty string. The JSON is cut out of the binary container when the data starts with its
 * magic, otherwise the whole input is taken as JSON; signs of version 1 are tested before the
 * required extensions. Malformed input also gives the empty string, so an empty result does not
 * prove the file valid.
 */
#include "formats/gltf_version_check.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>

namespace formats {
namespace {

const char *const glTF_1_message =
    "is glTF 1.0, which is not supported (only glTF 2.0 is read); convert it to glTF 2.0";

// Goes from the highest byte down, so the bytes 02 00 00 00 give 2 on any host. The caller must
// make sure that four bytes exist from at on.
std::uint32_t little_endian_32(const std::string &data, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return value;
}

// Extensions that change nothing of what the reader takes: positions, the
// base colour texture and its coordinates.
bool harmless_extension(const std::string &name) {
    if (name == "KHR_materials_pbrSpecularGlossiness") // it moves the base colour texture
        return false;
    // rfind from position 0 can match only at the start, so this is a prefix test that lets
    // KHR_materials_unlit through.
    return name.rfind("KHR_materials_", 0) == 0 || name == "KHR_lights_punctual" || name == "KHR_xmp_json_ld";
}

std::string extension_message(const std::string &name) {
    if (name == "KHR_draco_mesh_compression")
        return "is Draco-compressed (KHR_draco_mesh_compression), which is not supported; export it without mesh "
               "compression";
    if (name == "EXT_meshopt_compression")
        return "is compressed with meshoptimizer (EXT_meshopt_compression), which is not supported; export it "
               "without mesh compression";
    return "requires the glTF extension " + name + ", which is not supported";
}

} // namespace

std::string gltf_unsupported_needs(const std::string &data) {
    std::string json_text;
    if (data.size() >= 4 && std::memcmp(data.data(), "glTF", 4) == 0) {
        // The 12-byte file header and the 8-byte header of the first chunk; the reads at 4 and 12
        // and the subtraction below rely on them.
        if (data.size() < 20)
            return {};
        if (little_endian_32(data, 4) == 1)
            return "is binary glTF 1.0, which is not supported (only glTF 2.0 is read); convert it to glTF 2.0";
        const std::uint32_t length = little_endian_32(data, 12);
        // Comparing with what is left, rather than adding 20 to length, cannot wrap around: a file
        // of 100 bytes allows a length up to 80.
        if (length > data.size() - 20)
            return {}; // the library names what is wrong with the chunk
        json_text.assign(data, 20, length);
    } else {
        json_text = data;
    }
    // With exceptions off, a syntax error gives a discarded value, which is not an object and so
    // ends in the return below.
    const nlohmann::json json = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return {};
    const auto asset = json.find("asset");
    if (asset != json.end() && asset->is_object()) {
        const auto version = asset->find("version");
        if (version != asset->end() && version->is_string() && version->get<std::string>().rfind("1.", 0) == 0)
            return glTF_1_message;
    }
    // glTF 1.0 keeps meshes and accessors in objects by name, 2.0 in arrays.
    const auto meshes = json.find("meshes");
    if (meshes != json.end() && meshes->is_object())
        return glTF_1_message;
    const auto required = json.find("extensionsRequired");
    if (required != json.end() && required->is_array())
        for (const nlohmann::json &name : *required)
            if (name.is_string() && !harmless_extension(name.get<std::string>()))
                return extension_message(name.get<std::string>());
    return {};
}

} // namespace formats
