// The conversion of a bake to PNG on images made from the input: whatever
// encode_png accepts, our own reader must read back as the very same image
// (size, bytes per pixel, every byte, rows the same way up); what it refuses
// it refuses with a message.
#include "formats/image_file.h"
#include "formats/png_writer.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3)
        return 0;
    host::Image image;
    image.width = 1 + data[0] % 64;
    image.height = 1 + data[1] % 64;
    image.depth = data[2] % 5; // 0, 1 and 2 are refused; 3 and 4 are what a bake writes
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * image.depth;
    // Pixels from the rest of the input, repeated to fill the image.
    image.pixels.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        image.pixels[i] = size > 3 ? data[3 + i % (size - 3)] : 0;

    std::vector<unsigned char> png;
    std::string error;
    if (!formats::encode_png(image, png, error)) {
        if (error.empty() || image.depth == 3 || image.depth == 4)
            __builtin_trap();
        return 0;
    }
    host::Image read;
    if (!formats::decode_image(png.data(), png.size(), read, error))
        __builtin_trap();
    if (read.width != image.width || read.height != image.height || read.depth != image.depth ||
        read.pixels != image.pixels)
        __builtin_trap();
    return 0;
}
