#include "finishing/output_conversion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace finishing {

std::string output_format(const std::string &output) {
    std::string extension = std::filesystem::path(output).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" ? "png" : "tga";
}

} // namespace finishing
