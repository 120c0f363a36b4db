// --filter bilinear: the plug-in fetches the nearest texel, which shows a
// magnified source as blocks. Handing it the source upsampled with bilinear
// filtering makes its nearest fetch land on a filtered value.
#pragma once

#include "host/host.h"

#include <cstddef>

namespace cli {

// The image factor times larger on each side, every new texel the bilinear
// mean v of the four source texels around its centre (texel centres line up:
// new texel j stands at source position (j + 1/2) / factor - 1/2). Within
// half a texel of an edge the edge texels are repeated outward rather than
// mixed with the other side. Bytes are rounded to the nearest; lifted, the
// colour bytes are floor(v + 1/2 + d) instead, d a 4 x 4 ordered dither of
// mean 1/2. The plug-in rounds each pixel's mean of its samples down; where
// those samples spread over whole 4 x 4 blocks of texels, the lift of half a
// level makes that mean round to the nearest level instead, and a flat
// colour stays as it was. Alpha is never lifted, so clear and opaque texels
// stay so. A factor of 1 or less gives the image as it is; the sides times
// factor must fit an int.
host::Image upsampled_bilinear(const host::Image &image, int factor, bool lifted);

// The factor --filter bilinear uses for a source: 4 while the result stays
// within largest_texels texels, else 2 while it does, else 1 (no upsampling).
// Upsampling by 4 takes 16 times the image's memory.
int bilinear_factor(const host::Image &image, std::size_t largest_texels);

// What --filter bilinear hands the plug-in for a source baked onto an
// output of the given size: upsampled by bilinear_factor within 64M texels,
// lifted when the upsampled source has at least 4 texels per output pixel
// on each side.
host::Image bilinear_source(const host::Image &source, int output_width, int output_height);

} // namespace cli
