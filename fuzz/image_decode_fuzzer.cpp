// Texture images as the host reads them (PNG, JPEG, TGA, BMP through
// stb_image, a JPEG's EXIF orientation through libexif), on arbitrary bytes.
// A decoded image must hold exactly width x height x depth bytes with depth
// 1 to 4; an orientation is 0 (none) or 1 to 8, described unless 0 or 1.
#include "formats/exif_orientation.h"
#include "formats/image_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const int orientation = formats::exif_orientation(data, size);
    if (orientation < 0 || orientation > 8 ||
        formats::describe_exif_orientation(orientation).empty() != (orientation < 2))
        __builtin_trap();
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
