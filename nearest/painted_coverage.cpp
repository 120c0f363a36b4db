/*
 * Darkens the pixels of a coverage image by the shares that the face painting listed.
 */
#include "nearest/painted_coverage.h"

#include <algorithm>
#include <cmath>

namespace nearest {

void cover_painted_pixels(host::Image &coverage, const std::vector<PaintedShare> &shares) {
    // A negative width or height gives a count of 0, so every entry is skipped.
    const std::size_t count = static_cast<std::size_t>(std::max(coverage.width, 0)) * std::max(coverage.height, 0);
    const int colours = std::min(coverage.depth, 3);
    for (const PaintedShare &painted : shares) {
        if (painted.pixel >= count)
            continue;
        // A share of 0.25 keeps 0.75, which turns a byte of 200 into 150.
        const double keep = 1.0 - std::clamp(static_cast<double>(painted.share), 0.0, 1.0);
        unsigned char *pixel = &coverage.pixels[static_cast<std::size_t>(painted.pixel) * coverage.depth];
        for (int j = 0; j < colours; ++j)
            pixel[j] = static_cast<unsigned char>(std::lround(pixel[j] * keep));
    }
}

} // namespace nearest
