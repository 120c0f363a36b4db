// PNG encoding through libspng, into memory so that the caller decides where
// the bytes go (a file, a .glb buffer).
#include "formats/png_writer.h"
#include "formats/file_support.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace formats {
namespace {

// Lets unique_ptr free the context on every return below.
struct ContextFree {
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};

} // namespace

bool encode_png(const host::Image &image, std::vector<unsigned char> &png, std::string &error) {
    if (image.depth != 3 && image.depth != 4) {
        error = "a PNG is written from 3 or 4 bytes per pixel, not " + std::to_string(image.depth);
        return false;
    }
    // Tested before the casts to std::size_t, which would turn a negative size into a huge one.
    if (image.width <= 0 || image.height <= 0) {
        error = "an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels has nothing to write";
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.depth);
    // The copy below relies on this exact match to stay within both buffers: 2 x 3 pixels of 4
    // bytes need rows of 8 and 24 bytes in all.
    if (image.pixels.size() != row * static_cast<std::size_t>(image.height)) {
        error = "the image holds " + std::to_string(image.pixels.size()) + " bytes, not " +
                std::to_string(row * static_cast<std::size_t>(image.height));
        return false;
    }
    // PNG stores the top row first, so the rows are reversed: with a height of 3, row 0 goes to
    // row 2 and row 2 to row 0.
    std::vector<unsigned char> top_first(image.pixels.size());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(top_first.data() + static_cast<std::size_t>(image.height - 1 - y) * row,
                    image.pixels.data() + static_cast<std::size_t>(y) * row, row);

    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        error = "cannot start the PNG encoder";
        return false;
    }
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = image.depth == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    // Has to be set before encoding starts, as it makes libspng collect the output in memory. Each
    // later step runs only while status is 0, so the error reported is that of the first step that
    // failed.
    int status = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (status == 0)
        status = spng_set_ihdr(context.get(), &header);
    if (status == 0)
        status =
            spng_encode_image(context.get(), top_first.data(), top_first.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // The buffer passes to the caller, who must release it with free, hence the calls on both
    // paths below; free accepts a null pointer.
    void *bytes = status == 0 ? spng_get_png_buffer(context.get(), &size, &status) : nullptr;
    if (status != 0 || !bytes) {
        std::free(bytes);
        error = std::string("cannot encode the PNG (") + spng_strerror(status) + ")";
        return false;
    }
    const unsigned char *first = static_cast<const unsigned char *>(bytes);
    // The first change to png, so a failed encoding leaves the caller's bytes as they were.
    png.assign(first, first + size);
    std::free(bytes);
    return true;
}

bool write_png(const std::string &path, const host::Image &image, std::string &error) {
    std::vector<unsigned char> png;
    // encode_png knows no path, so its message gets the file name here.
    if (!encode_png(image, png, error)) {
        error = path + ": " + error;
        return false;
    }
    return write_whole_file(path, std::string(png.begin(), png.end()), error);
}

} // namespace formats
