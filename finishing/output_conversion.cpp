/*
 * Chooses an image format from an output path and puts encoded bytes there. Both image functions
 * encode completely in memory before replace_file touches the disk, so an encoding failure leaves
 * the existing output alone. replace_file writes devices and pipes directly; for other paths it
 * fills a temporary file and renames it over the target.
 */
#include "finishing/output_conversion.h"

#include "finishing/temporary_file.h"
#include "formats/file_support.h"
#include "formats/jpeg_writer.h"
#include "formats/png_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace finishing {
namespace fs = std::filesystem;
namespace {

// What open() would give a new file: everything but the umask's bits.
fs::perms new_file_permissions() {
    // umask can only be read by setting it, hence the second call to restore it. A mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

} // namespace

const char *const output_formats_list = ".png, .tga, .jpg or .jpeg";

// The extension decides first, ignoring case: "Skin.JPEG" gives jpg, whatever exists at that path.
// An empty result means no supported format.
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
    if (output_format(output) != "jpg")
        return replace_with_png(output, image, error);
    std::vector<unsigned char> jpeg;
    if (!formats::encode_jpeg(image, jpeg, error)) {
        error = output + ": " + error;
        return false;
    }
    return replace_file(output, std::string(jpeg.begin(), jpeg.end()), error);
}

bool replace_with_png(const std::string &output, const host::Image &image, std::string &error) {
    std::vector<unsigned char> png;
    if (!formats::encode_png(image, png, error)) {
        error = output + ": " + error;
        return false;
    }
    return replace_file(output, std::string(png.begin(), png.end()), error);
}

bool replace_file(const std::string &output, const std::string &bytes, std::string &error) {
    std::error_code failure;
    // A device (/dev/full) is written in place: a rename would put a file
    // where the device was.
    const fs::file_status device = fs::status(output, failure);
    // status follows links, so a link to a device is also written in place.
    if (fs::is_character_file(device) || fs::is_block_file(device) || fs::is_fifo(device))
        return formats::write_whole_file(output, bytes, error);
    fs::path target(output);
    fs::perms permissions = new_file_permissions();
    // Renaming onto a link would replace the link itself, so the file it points to becomes the
    // target. A dangling link fails in canonical and is reported.
    if (fs::is_symlink(target, failure)) {
        target = fs::canonical(output, failure);
        if (failure) {
            error = output + ": " + failure.message();
            return false;
        }
    }
    const fs::file_status status = fs::status(target, failure);
    // An existing file keeps its mode; a new one gets the umask's default.
    if (!failure && fs::exists(status))
        permissions = status.permissions();

    TemporaryFile temporary(target.string(), "written", target.extension().string());
    if (!temporary.made()) {
        error = temporary.error();
        return false;
    }
    if (!formats::write_whole_file(temporary.path(), bytes, error))
        return false;
    // Set before the rename, so the file never appears under its final name with the temporary's
    // mode. A failure here skips the rename and leaves the old file in place.
    fs::permissions(temporary.path(), permissions, failure);
    if (!failure)
        fs::rename(temporary.path(), target, failure);
    if (failure) {
        error = output + ": cannot replace the file: " + failure.message();
        return false;
    }
    // Reached only after the rename, when the temporary path no longer names this file.
    temporary.release();
    return true;
}

} // namespace finishing
