/*
 * Copies an image into a new four-byte one whose alpha is zero wherever touched is zero.
 */
#include "finishing/transparent_gutter.h"

namespace finishing {

host::Image with_transparent_gutters(const host::Image &image, const std::vector<unsigned char> &touched) {
    host::Image out{image.width, image.height, 4, {}};
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    out.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *from = &image.pixels[i * static_cast<std::size_t>(image.depth)];
        unsigned char *to = &out.pixels[i * 4];
        // Depths 1 and 2 are grey: the first byte fills all three colours, and at depth 2 the
        // second is the alpha.
        for (int c = 0; c < 3; ++c)
            to[c] = from[image.depth >= 3 ? c : 0];
        const unsigned char alpha = image.depth == 4 ? from[3] : image.depth == 2 ? from[1] : 255;
        to[3] = i < touched.size() && touched[i] ? alpha : 0;
    }
    return out;
}

} // namespace finishing
