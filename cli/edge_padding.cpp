/*
 * Fills the gutter around painted areas of a baked image, guided by a coverage image whose colour
 * bytes tell how much of the white ground is left in each pixel. pad_edges first decides which
 * pixels count as painted, then takes the white out of those, and last spreads their colours
 * outwards one ring per pass. The order matters: spreading first would carry the white of the
 * borders into the gutter.
 */
#include "cli/edge_padding.h"

#include <algorithm>
#include <cstddef>

namespace cli {
namespace {

// Leaves out the fourth byte, alpha, which says nothing about the white left in the colours.
int colour_bytes(const host::Image &image) { return std::min(image.depth, 3); }

// The smallest colour byte of pixel i: the white left in it by the coverage bake.
int white_share(const host::Image &coverage, std::size_t i) {
    const unsigned char *p = &coverage.pixels[i * coverage.depth];
    return *std::min_element(p, p + colour_bytes(coverage));
}

// Calls visit(neighbour index) for each of the up to eight neighbours of pixel (x, y).
template <typename Visit>
void for_each_neighbour(int width, int height, int x, int y, Visit visit) {
    for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= height)
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            if ((dx == 0 && dy == 0) || nx < 0 || nx >= width)
                continue;
            visit(static_cast<std::size_t>(ny) * width + nx);
        }
    }
}

} // namespace

// One flag per pixel, set when at least an eighth of it is covered. A white share of 223 gives 8 x
// 32 = 256 and counts as painted; 224 gives 248 and does not.
std::vector<unsigned char> painted_pixels(const host::Image &coverage) {
    const std::size_t count = static_cast<std::size_t>(coverage.width) * coverage.height;
    std::vector<unsigned char> painted(count, 0);
    // p >= 1/8 with p = 1 - w / 255, in whole numbers: 8 (255 - w) >= 255.
    for (std::size_t i = 0; i < count; ++i)
        painted[i] = 8 * (255 - white_share(coverage, i)) >= 255;
    return painted;
}

void unwhiten(host::Image &image, const host::Image &coverage, const std::vector<unsigned char> &painted) {
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < count; ++i) {
        if (!painted[i])
            continue;
        // (v - (1 - p) 255) / p with (1 - p) 255 = w, so (v - w) 255 / (255 - w).
        const long white = white_share(coverage, i);
        // At least 32 for a painted pixel, by the threshold in painted_pixels, so the division
        // below cannot be by zero.
        const long divisor = 255 - white;
        unsigned char *pixel = &image.pixels[i * image.depth];
        for (int channel = 0; channel < image.depth; ++channel) {
            const long numerator = (pixel[channel] - white) * 255;
            // Rounds to the nearest whole number. A byte of 200 over a white share of 155 gives 45
            // x 255 = 11475, divided by 100 and rounded: 115. A byte darker than the white share
            // becomes 0.
            const long rounded = numerator <= 0 ? 0 : (2 * numerator + divisor) / (2 * divisor);
            pixel[channel] = static_cast<unsigned char>(std::min(rounded, 255L));
        }
    }
}

// Grows the known area by one ring of pixels per pass, giving each new pixel the average of its
// known neighbours, and marks the filled pixels in known. With no known pixel at all, the image
// stays as it is.
void extend_known_pixels(host::Image &image, std::vector<unsigned char> &known, int passes) {
    const int width = image.width, height = image.height, depth = image.depth;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Marks pixels that have ever been in a frontier, so that one touching several filled pixels
    // is entered only once.
    std::vector<unsigned char> queued(count, 0);
    std::vector<std::size_t> frontier;
    if (passes <= 0)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        if (known[i])
            continue;
        bool touches_known = false;
        for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                           [&](std::size_t n) { touches_known = touches_known || known[n]; });
        if (touches_known) {
            queued[i] = 1;
            frontier.push_back(i);
        }
    }

    std::vector<unsigned char> filled;
    std::vector<std::size_t> next;
    // Ends early once no unknown pixel is left to reach, so a large number of passes costs nothing
    // extra.
    for (int pass = 0; pass < passes && !frontier.empty(); ++pass) {
        // Every value of a round is taken from the pixels known before it.
        filled.assign(frontier.size() * depth, 0);
        for (std::size_t f = 0; f < frontier.size(); ++f) {
            const std::size_t i = frontier[f];
            // Room for four bytes per pixel, the most pad_edges lets through.
            unsigned sums[4] = {0, 0, 0, 0};
            unsigned neighbours = 0;
            for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                               [&](std::size_t n) {
                                   if (!known[n])
                                       return;
                                   ++neighbours;
                                   for (int channel = 0; channel < depth; ++channel)
                                       sums[channel] += image.pixels[n * depth + channel];
                               });
            // neighbours is at least 1, because a pixel enters the frontier only beside a known
            // one. Adding half of it rounds to nearest: 100 and 101 give (201 + 1) / 2 = 101.
            for (int channel = 0; channel < depth; ++channel)
                filled[f * depth + channel] =
                    static_cast<unsigned char>((sums[channel] + neighbours / 2) / neighbours);
        }
        // Written back only after the whole ring is computed, which keeps the result independent
        // of the order in which its pixels are visited.
        for (std::size_t f = 0; f < frontier.size(); ++f) {
            std::copy_n(&filled[f * depth], depth, &image.pixels[frontier[f] * depth]);
            known[frontier[f]] = 1;
        }
        next.clear();
        for (std::size_t i : frontier)
            for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                               [&](std::size_t n) {
                                   if (!known[n] && !queued[n]) {
                                       queued[n] = 1;
                                       next.push_back(n);
                                   }
                               });
        frontier.swap(next);
    }
}

bool pad_edges(host::Image &baked, const host::Image &coverage, int passes, std::string &error) {
    // The steps below use one pixel index for both images, so a difference in size would read
    // outside one of them.
    if (baked.width != coverage.width || baked.height != coverage.height || baked.depth != coverage.depth ||
        baked.depth < 1 || baked.depth > 4) {
        error = "the coverage bake does not match the bake in size or bytes per pixel";
        return false;
    }
    std::vector<unsigned char> known = painted_pixels(coverage);
    unwhiten(baked, coverage, known);
    // With zero passes nothing is spread, but the painted pixels have still had their white taken
    // out.
    extend_known_pixels(baked, known, passes);
    return true;
}

} // namespace cli
