/*
 * Writes an image as a Targa file, either straight to a path or in place of an existing output.
 * replace_with_targa sends devices and pipes directly to write_targa; for other outputs it
 * resolves links, writes a temporary file and renames that over the target, so a failed write does
 * not touch the old file. Its error messages are turned back to the path the caller gave.
 */
#include "pipeline/targa_replacement.h"

#include "formats/temporary_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace pipeline {
namespace fs = std::filesystem;

bool write_targa(const std::string &path, const host::Image &image, std::string &error) {
    if (image.depth != 3 && image.depth != 4) {
        error = path + ": a Targa file holds 3 or 4 bytes per pixel, not " + std::to_string(image.depth);
        return false;
    }
    // The bytes left at zero mean no identification field, no colour map and an origin at the
    // lower left.
    unsigned char header[18] = {0, 0, 2};
    header[12] = static_cast<unsigned char>(image.width & 0xFF);
    header[13] = static_cast<unsigned char>((image.width >> 8) & 0xFF);
    header[14] = static_cast<unsigned char>(image.height & 0xFF);
    header[15] = static_cast<unsigned char>((image.height >> 8) & 0xFF);
    header[16] = static_cast<unsigned char>(8 * image.depth);
    std::vector<unsigned char> data(image.pixels.size());
    // Red and blue change places: the pixel 10, 20, 30 is stored as 30, 20, 10. Alpha keeps its
    // position.
    for (std::size_t i = 0; i + image.depth <= image.pixels.size(); i += image.depth) {
        data[i] = image.pixels[i + 2];
        data[i + 1] = image.pixels[i + 1];
        data[i + 2] = image.pixels[i];
        if (image.depth == 4)
            data[i + 3] = image.pixels[i + 3];
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(header), sizeof header);
    file.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so a full disk may show only here; the state is therefore tested
    // afterwards.
    file.close();
    if (!file) {
        error = path + ": cannot write the file";
        return false;
    }
    return true;
}

bool replace_with_targa(const std::string &output, const host::Image &image, std::string &error) {
    std::error_code failure;
    // A device (/dev/full) is written in place: a rename would put a file
    // where the device was.
    const fs::file_status status = fs::status(output, failure);
    if (fs::is_character_file(status) || fs::is_block_file(status) || fs::is_fifo(status))
        return write_targa(output, image, error);
    // Resolved first because a rename onto a symbolic link would replace the link and not the file
    // it points to. The output need not exist yet.
    fs::path target = fs::weakly_canonical(output, failure);
    if (failure) {
        error = output + ": " + failure.message();
        return false;
    }
    TemporaryFile temporary(target.string(), "padded");
    if (!temporary.made()) {
        error = output + ": cannot write (" + temporary.error() + ")";
        return false;
    }
    // The messages of the steps below name the temporary file or the
    // resolved target; the caller knows the file as output.
    const auto as_output = [&](std::string text) {
        // The search resumes behind the inserted text. When output is already the resolved path,
        // each hit is replaced by itself, and resuming at the same place would never end.
        for (const std::string &name : {temporary.path(), target.string()})
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + output.size()))
                text.replace(at, name.size(), output);
        return text;
    };
    if (!write_targa(temporary.path(), image, error) ||
        !formats::rename_over(temporary.path(), target.string(), error)) {
        error = as_output(error);
        return false;
    }
    // Reached only after the rename, when the file no longer has its temporary name.
    temporary.release();
    return true;
}

} // namespace pipeline
