// JPEG output: stb_image_write compiled here alone, its encoder only.
#include "formats/jpeg_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <algorithm>

namespace formats {
namespace {

// The encoder hands over the file in chunks, and context is the vector passed as &jpeg below.
// Adding each chunk at the end keeps the file's byte order, so the vector has to be empty before
// the first call.
void append(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<unsigned char> *>(context);
    const auto *bytes = static_cast<const unsigned char *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

// Dimensions and buffer size are checked before anything is encoded, since the encoder gets a bare
// pointer and would read past a short buffer. On failure jpeg is left empty.
bool encode_jpeg(const host::Image &image, std::vector<unsigned char> &jpeg, std::string &error) {
    jpeg.clear();
    if (image.width <= 0 || image.height <= 0 || image.depth < 1 || image.depth > 4) {
        error = "cannot be written as JPEG: the image is " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " of " + std::to_string(image.depth) + " bytes a pixel";
        return false;
    }
    // A JPEG frame's sides are 16-bit.
    if (image.width > 65535 || image.height > 65535) {
        error = "cannot be written as JPEG: " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " is larger than a JPEG can be (65535 a side)";
        return false;
    }
    // Multiplied as size_t: a 65535 x 65535 image of 4 bytes a pixel takes 17179344900 bytes, far
    // beyond an int.
    const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.depth);
    const std::size_t bytes = row * static_cast<std::size_t>(image.height);
    // A longer buffer is accepted, its extra bytes ignored.
    if (image.pixels.size() < bytes) {
        error = "cannot be written as JPEG: the image holds fewer bytes than its size needs";
        return false;
    }
    // stb's one switch to flip rows is global to the process: the rows are
    // turned here, top first, instead.
    std::vector<unsigned char> top_first(bytes);
    // With a height of 3, row 0 lands in row 2, row 1 stays and row 2 lands in row 0.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&image.pixels[static_cast<std::size_t>(y) * row], row,
                    &top_first[static_cast<std::size_t>(image.height - 1 - y) * row]);
    if (!stbi_write_jpg_to_func(append, &jpeg, image.width, image.height, image.depth, top_first.data(),
                                jpeg_quality)) {
        // Chunks may have been added before the failure, so the partial file is dropped.
        jpeg.clear();
        error = "cannot be written as JPEG: the encoder failed";
        return false;
    }
    return true;
}

} // namespace formats
