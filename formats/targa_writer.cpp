/*
 * Turns a host image into Targa bytes in memory and hands them to write_file. The depth, the sides
 * and the pixel count are checked before the output buffer is touched, so a refused image leaves
 * it as it was and write_targa stops before writing. Rows keep their stored order; only red and
 * blue change places.
 */
#include "formats/targa_writer.h"

#include "formats/file_writer.h"
#include "host/concurrent_tasks.h"

#include <cstddef>

namespace formats {

bool encode_targa(const host::Image &image, std::vector<unsigned char> &targa, std::string &error) {
    if (image.depth != 3 && image.depth != 4) {
        error = "a Targa file holds 3 or 4 bytes per pixel, not " + std::to_string(image.depth);
        return false;
    }
    // The header keeps each side in 16 bits.
    if (image.width < 0 || image.height < 0 || image.width > 0xFFFF || image.height > 0xFFFF) {
        error = "an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels does not fit a Targa file";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                             static_cast<std::size_t>(image.depth);
    // The copy below indexes the pixels without bounds checks and relies on this. A side of 0
    // passes with no pixels and gives a bare header.
    if (image.pixels.size() != size) {
        error = "the image holds " + std::to_string(image.pixels.size()) + " bytes, not " + std::to_string(size);
        return false;
    }
    constexpr std::size_t header_size = 18;
    // The zero fill also sets the header fields not assigned below, such as no image ID and no
    // colour map.
    targa.assign(header_size + size, 0);
    targa[2] = 2; // uncompressed true colour
    // Sides are stored low byte first: a width of 1000 (0x03E8) becomes 0xE8, 0x03.
    targa[12] = static_cast<unsigned char>(image.width & 0xFF);
    targa[13] = static_cast<unsigned char>((image.width >> 8) & 0xFF);
    targa[14] = static_cast<unsigned char>(image.height & 0xFF);
    targa[15] = static_cast<unsigned char>((image.height >> 8) & 0xFF);
    targa[16] = static_cast<unsigned char>(8 * image.depth);
    unsigned char *out = targa.data() + header_size;
    const unsigned char *in = image.pixels.data();
    const std::size_t depth = static_cast<std::size_t>(image.depth);
    const std::size_t row = static_cast<std::size_t>(image.width) * depth;
    // A range writes only its own rows' bytes: at 300 bytes a row, rows 2 up to 4 cover bytes 600
    // to 1199.
    host::run_in_ranges(static_cast<std::size_t>(image.height), 0, 64, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first * row; i < last * row; i += depth) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
            if (depth == 4)
                out[i + 3] = in[i + 3];
        }
    });
    return true;
}

bool write_targa(const std::string &path, const host::Image &image, std::string &error) {
    std::vector<unsigned char> targa;
    if (!encode_targa(image, targa, error)) {
        error = path + ": " + error;
        return false;
    }
    return write_file(path, targa, error);
}

} // namespace formats
