#include "formats/gltf_nesting_check.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace formats {
namespace {

// A .glb file: 12 bytes of header, then the JSON chunk's length and type and
// its text. Lengths that do not fit are cut to the file; tinygltf refuses them.
std::string_view json_text(const std::string &data) {
    if (data.size() < 4 || std::memcmp(data.data(), "glTF", 4) != 0)
        return data;
    if (data.size() < 20)
        return {};
    std::uint32_t length = 0;
    std::memcpy(&length, data.data() + 12, 4);
    return std::string_view(data).substr(20, length);
}

} // namespace

bool gltf_nesting_within(const std::string &data, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    const std::string_view json = json_text(data);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace formats
