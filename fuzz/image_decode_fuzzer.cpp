// Texture images as the host reads them (PNG, JPEG, TGA, BMP through
// stb_image), on arbitrary bytes. A decoded image must hold exactly
// width x height x depth bytes with depth 1 to 4.
#include "formats/image_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    host::Image image;
    std::string error;
    if (!formats::decode_image(data, size, image, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || image.depth < 1 || image.depth > 4 ||
        static_cast<long long>(image.width) * image.height > formats::max_image_pixels ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.depth)
        __builtin_trap();
    return 0;
}
