#include "formats/text_encoding.h"

#include <cstring>

namespace formats {
namespace {

bool starts_with(const std::string &data, const char *bytes, std::size_t size) {
    return data.size() >= size && std::memcmp(data.data(), bytes, size) == 0;
}

// The wide encoding data is in, or nullptr for none.
const char *wide_encoding(const std::string &data) {
    if (starts_with(data, "\xFF\xFE\0\0", 4))
        return "UTF-32 (little-endian)";
    if (starts_with(data, "\0\0\xFE\xFF", 4))
        return "UTF-32 (big-endian)";
    if (starts_with(data, "\xFF\xFE", 2))
        return "UTF-16 (little-endian)";
    if (starts_with(data, "\xFE\xFF", 2))
        return "UTF-16 (big-endian)";
    // Without a mark: every format here starts with a letter, a digit, '#',
    // '{' or a blank, all below 128, so a zero byte beside it gives it away.
    if (data.size() >= 4 && data[0] != '\0' && data[1] == '\0' && data[2] != '\0' && data[3] == '\0')
        return "UTF-16 (little-endian)";
    if (data.size() >= 4 && data[0] == '\0' && data[1] != '\0' && data[2] == '\0' && data[3] != '\0')
        return "UTF-16 (big-endian)";
    return nullptr;
}

} // namespace

bool take_utf8_text(std::string &data, const std::string &path, std::string &error) {
    if (const char *encoding = wide_encoding(data)) {
        error = path + ": is " + encoding + " text; save it as UTF-8";
        return false;
    }
    if (starts_with(data, "\xEF\xBB\xBF", 3))
        data.erase(0, 3);
    return true;
}

} // namespace formats
