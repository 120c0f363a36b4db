// The rewriting of .mtl texture lines on arbitrary text: lines that are not
// texture lines come out as they went in, the line count stays, and the
// rewritten form is settled (rewriting it again changes nothing).
#include "formats/mtl_texture_options.h"

#include <cstdint>
#include <string>

namespace {

std::size_t lines(const std::string &text) {
    std::size_t count = 1;
    for (char c : text)
        count += c == '\n';
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string once = formats::with_full_texture_options(text);
    if (lines(once) != lines(text))
        __builtin_trap();
    if (formats::with_full_texture_options(once) != once)
        __builtin_trap();
    if (text.find("map_") == std::string::npos && text.find("bump") == std::string::npos &&
        text.find("disp") == std::string::npos && text.find("decal") == std::string::npos &&
        text.find("refl") == std::string::npos && text.find("norm") == std::string::npos && once != text)
        __builtin_trap();
    return 0;
}
