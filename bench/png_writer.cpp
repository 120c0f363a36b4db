#include "bench/png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace bench {

bool write_png(const std::string &path, const host::Image &image) {
    // The last row of the buffer is the picture's top row.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), image.width, image.height, image.depth, image.pixels.data(),
                          image.width * image.depth) != 0;
}

} // namespace bench
