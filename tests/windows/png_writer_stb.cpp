// PNG output for the Windows test host. The formats library's encoder
// deflates with the Linux build's zlib; the packaged stb_image_write gives
// the same pixels here, with the same contract as formats/png_writer.h.
#include "formats/file_writer.h"
#include "formats/png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <cstring>

namespace formats {
namespace {

// Callback for stb_image_write: context is the vector that encode_png passes in, and the bytes are
// added at its end, so the result is right however many calls deliver it.
void append_bytes(void *context, void *data, int size) {
    auto *png = static_cast<std::vector<unsigned char> *>(context);
    const unsigned char *first = static_cast<const unsigned char *>(data);
    png->insert(png->end(), first, first + size);
}

} // namespace

bool encode_png(const host::Image &image, std::vector<unsigned char> &png, std::string &error) {
    // Bytes in a row without padding: a 48 x 40 image of depth 3 has rows of 144 bytes and must
    // hold exactly 5760. A negative width wraps here, but the check below refuses it before any
    // copy.
    const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.depth);
    if ((image.depth != 3 && image.depth != 4) || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != row * static_cast<std::size_t>(image.height)) {
        error = "a PNG is written from a 3- or 4-byte image with pixels";
        return false;
    }
    // Image rows run from the bottom up and PNG rows from the top down, so row 0 of 40 is copied
    // to row 39.
    std::vector<unsigned char> top_first(image.pixels.size());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(top_first.data() + static_cast<std::size_t>(image.height - 1 - y) * row,
                    image.pixels.data() + static_cast<std::size_t>(y) * row, row);
    // The callback only appends, so old contents must go first; a refused image leaves png
    // untouched.
    png.clear();
    if (!stbi_write_png_to_func(append_bytes, &png, image.width, image.height, image.depth, top_first.data(),
                                static_cast<int>(row))) {
        error = "cannot encode the PNG";
        return false;
    }
    return true;
}

// Encodes fully in memory first, so an image that cannot be encoded never reaches write_file.
bool write_png(const std::string &path, const host::Image &image, std::string &error) {
    std::vector<unsigned char> png;
    if (!encode_png(image, png, error)) {
        error = path + ": " + error;
        return false;
    }
    return write_file(path, png, error);
}

} // namespace formats
