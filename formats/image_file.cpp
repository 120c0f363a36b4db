// Image files through stb_image. The one stb_image in the program lives here,
// with internal linkage, so no other copy can clash with it.
#include "formats/image_file.h"

#include "formats/exif_orientation.h"
#include "formats/file_support.h"
#include "formats/image_size_check.h"
#include "formats/jpeg_table_check.h"
#include "formats/png_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace formats {
namespace {

// stb_image calls a Targa of no pixels merely "not an image"; say what it is.
bool is_empty_targa(const unsigned char *data, std::size_t size) {
    if (size < 18 || data[1] > 1)
        return false;
    const unsigned type = data[2];
    const bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const unsigned width = data[12] | (data[13] << 8), height = data[14] | (data[15] << 8);
    return known && (width == 0 || height == 0);
}

bool is_bitmap(const unsigned char *data, std::size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

// stb_image reads a Targa's row order from its descriptor but not its column
// order: a file stored right to left is the only kind whose header sets bit 4
// of byte 17. Every other format here is known by its first bytes.
bool is_right_to_left_targa(const unsigned char *data, std::size_t size) {
    const bool png = size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0;
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    return size >= 18 && !png && !jpeg && !is_bitmap(data, size) && (data[17] & 0x10) != 0;
}

} // namespace

bool decode_image(const unsigned char *data, std::size_t size, host::Image &image, std::string &error) {
    if (size == 0) {
        error = "empty file";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "file too large";
        return false;
    }
    if (!jpeg_huffman_tables_valid(data, size)) {
        error = "damaged JPEG (a Huffman table of more than 256 codes, or a scan using a table never defined)";
        return false;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    if (is_empty_targa(data, size)) {
        error = "image has no pixels (" + std::to_string(data[12] | (data[13] << 8)) + " x " +
                std::to_string(data[14] | (data[15] << 8)) + ")";
        return false;
    }
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        error = std::string("not a PNG, JPEG, TGA or BMP image, or a damaged one (") + stbi_failure_reason() + ")";
        return false;
    }
    // A bitmap stored top row first has a negative height, which stb_image
    // reports as it stands for some depths, though it decodes it right.
    if (is_bitmap(data, size) && height < 0 && height > -(1 << 24))
        height = -height;
    if (width <= 0 || height <= 0) {
        error = "image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    if (static_cast<long long>(width) * height > max_image_pixels) {
        error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
        return false;
    }
    std::string short_file;
    if (!image_data_can_hold(data, size, width, height, short_file)) {
        error = "cannot decode the image (" + short_file + ")";
        return false;
    }
    // Most PNGs decode in one pass straight into place; the rest, and every
    // fault, go through stb_image.
    if (decode_plain_png(data, size, image))
        return true;
    // stbi_load reduces 16-bit channels to 8 bits.
    // Freed on every way out, a failed allocation of the copy below included.
    const std::unique_ptr<unsigned char, void (*)(void *)> decoded(
        stbi_load_from_memory(data, length, &width, &height, &channels, 0), stbi_image_free);
    const unsigned char *pixels = decoded.get();
    if (!pixels) {
        error = std::string("cannot decode the image (") + stbi_failure_reason() + ")";
        return false;
    }
    if (channels < 1 || channels > 4) {
        error = "unsupported number of channels " + std::to_string(channels);
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    image.width = width;
    image.height = height;
    image.depth = channels;
    image.pixels.resize(row * static_cast<std::size_t>(height));
    // stb_image gives the top row first; the host wants the bottom row first.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * row,
                    pixels + static_cast<std::size_t>(y) * row, row);
    if (is_right_to_left_targa(data, size)) {
        for (int y = 0; y < height; ++y) {
            unsigned char *line = image.pixels.data() + static_cast<std::size_t>(y) * row;
            for (int left = 0, right = width - 1; left < right; ++left, --right)
                std::swap_ranges(line + static_cast<std::size_t>(left) * channels,
                                 line + static_cast<std::size_t>(left + 1) * channels,
                                 line + static_cast<std::size_t>(right) * channels);
        }
    }
    return true;
}

bool load_image(const std::string &path, host::Image &image, std::string &error, std::string *note) {
    std::string data;
    if (!read_whole_file(path, data, error))
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    std::string what;
    if (!decode_image(bytes, data.size(), image, what)) {
        error = path + ": " + what;
        return false;
    }
    if (note) {
        const std::string turn = describe_exif_orientation(exif_orientation(bytes, data.size()));
        *note = turn.empty() ? ""
                             : path +
                                   ": its EXIF orientation is ignored: the texture is mapped as its pixels are stored, "
                                   "as modellers map it, though photo viewers show it " +
                                   turn;
    }
    return true;
}

} // namespace formats
