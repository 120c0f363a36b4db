#include "finishing/output_conversion.h"

#include "formats/file_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/png_writer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace finishing {
namespace fs = std::filesystem;

const char *const output_formats_list = ".png, .tga, .jpg or .jpeg";

std::string output_format(const std::string &output) {
    std::string extension = fs::path(output).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png" || extension == ".tga")
        return extension.substr(1);
    if (extension == ".jpg" || extension == ".jpeg")
        return "jpg";
    // What exists and is no regular file is the plug-in's to write, or to
    // say why it cannot (a folder in the way).
    std::error_code failure;
    const fs::file_status status = fs::status(output, failure);
    if (output.rfind("/dev/", 0) == 0 || fs::is_character_file(status) || fs::is_block_file(status) ||
        fs::is_fifo(status) || fs::is_directory(status))
        return "tga";
    return "";
}

bool replace_with_image(const std::string &output, const host::Image &image, std::string &error) {
    std::vector<unsigned char> bytes;
    const bool encoded = output_format(output) == "jpg" ? formats::encode_jpeg(image, bytes, error)
                                                        : formats::encode_png(image, bytes, error);
    if (!encoded) {
        error = output + ": " + error;
        return false;
    }
    return formats::write_file(output, bytes, error);
}

} // namespace finishing
