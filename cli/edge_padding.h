// Corrects the island borders of a bake and fills the gutters around them,
// given a second bake of the same layout with every source colour set to 0
// (the coverage bake). The plug-in fills its output with white and mixes each
// border pixel with it in proportion to the part left unpainted, so the
// coverage bake shows, per pixel, how much of it was painted.
#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace cli {

// Pixels with less painted than this share count as empty.
constexpr double least_painted_fraction = 1.0 / 8.0;

// Per pixel: 1 where the coverage bake shows at least the least painted
// fraction, else 0. The painted fraction is 1 - w / 255, w being the smallest
// colour byte of the pixel (a grey source leaves the other colour bytes 255).
std::vector<unsigned char> painted_pixels(const host::Image &coverage);

// Replaces every byte v of each painted pixel (alpha included) by the value
// that, mixed with white in the pixel's painted fraction p, gave v:
// (v - (1 - p) * 255) / p, rounded to the nearest and clamped to 0..255.
// Other pixels are left as they are.
void unwhiten(host::Image &image, const host::Image &coverage, const std::vector<unsigned char> &painted);

// passes rounds outward from the known pixels (nonzero in known): each round
// gives every unknown pixel with a known 8-neighbour the rounded mean of
// those neighbours, then counts it as known. Pixels not reached keep their
// bytes. Each round costs time in proportion to the pixels it fills (plus one
// scan of the image for the first). known is updated.
void extend_known_pixels(host::Image &image, std::vector<unsigned char> &known, int passes);

// The three steps together: false, with a reason in error, when the two
// bakes differ in size or bytes per pixel.
bool pad_edges(host::Image &baked, const host::Image &coverage, int passes, std::string &error);

} // namespace cli
