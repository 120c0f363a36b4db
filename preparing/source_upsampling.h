// --filter bilinear: the plug-in fetches the nearest texel, which shows a
// magnified source as blocks. Handing it the source upsampled with bilinear
// filtering makes its nearest fetch land on a filtered value; where a layout
// is laid one texel a pixel the texels are handed as they are, since there
// the nearest fetch already gives each back and filtering only blurs.
#pragma once

#include "host/host.h"
#include "matching/mesh_match.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace preparing {

// The image factor times larger on each side, every new texel the bilinear
// mean v of the four source texels around its centre (texel centres line up:
// new texel j stands at source position (j + 1/2) / factor - 1/2). Within
// half a texel of an edge the edge texels are repeated outward rather than
// mixed with the other side. Bytes are rounded to the nearest; lifted, the
// colour bytes are floor(v + 1/2 + d) instead, d a 4 x 4 ordered dither of
// mean 1/2 (every 2 x 2 block of it holds two thresholds of each half). The
// plug-in rounds each pixel's mean of its samples down; where those samples
// spread over 2 x 2 texels or more, the lift of half a level makes that mean
// round to the nearest level instead, and a flat colour stays as it was. Alpha is never lifted, so clear and opaque
// texels stay so. A factor of 1 or less gives the image as it is; the sides times factor must fit an int.
host::Image upsampled_bilinear(const host::Image &image, int factor, bool lifted);

// The texture area a mesh's faces cover (fans from the first corner), in
// units of the whole texture; overlaps count twice.
double layout_area(const host::Mesh &mesh);

// How many output pixels a source texel spans on a side, on average over the
// layouts: sqrt of the destination's area in output pixels over the source's
// in texels. 1 when either area is empty.
double magnification(const host::Mesh &source, const host::Image &source_image, const host::Mesh &destination,
                     int output_width, int output_height);

// The factor --filter bilinear uses: the smallest power of two from 2 to 64
// that gives every output pixel 4 new texels a side or more
// (factor / magnification >= 4); past 4 only while the result stays within
// small_texels, and halved while it would pass largest_texels (down to 1,
// no upsampling). Memory grows with the factor's square, while past 4 the
// gain is a fraction of a decibel.
int bilinear_factor(const host::Image &image, double magnification, std::size_t small_texels,
                    std::size_t largest_texels);

// The factor --filter bilinear uses: past 4 within 4M texels, at all within 64M.
int bilinear_factor(const host::Image &image, double magnification);

// When every corner of the layout, through transform, lies within the
// texture (the texture is not tiled), the image with a border of border
// texels on every side repeating its edge texels, and transform changed so
// that the layout still maps onto the image inside the border. Samples the
// plug-in takes just past a chart that reaches the texture's edge (its
// half-pixel margin, its rounding to whole render samples) then read that
// edge rather than the far side of the texture. Otherwise the image and
// transform are left as they are. Returns whether the border was added.
bool add_clamped_border(host::Image &image, host::TextureTransform &transform, const host::Mesh &layout, int border,
                        unsigned threads = 0);

// As upsampled_bilinear, but only the texels whose filtered flag is set
// (one per texel of image, row after row) get filtered new texels; every
// other texel becomes factor x factor copies of itself, so that a nearest
// fetch there reads what it read in the image. Lifted applies to the
// filtered texels, copies_lifted to the copies: a copy of level v becomes
// floor(v + 1/2 + d) by the same dither, v or v + 1, so that a pixel whose
// samples reach every copy of 2 x 2 copies or more under it still rounds
// down to v while a mean of several texels rounds to the nearest. A factor
// of 1 or less gives the image as it is. With border, the new image is made
// with border texels more on every side, each repeating the nearest edge
// texel (as add_clamped_border would add them).
host::Image upsampled_where(const host::Image &image, int factor, const std::vector<std::uint8_t> &filtered,
                            bool lifted, bool copies_lifted, unsigned threads = 0, int border = 0);

// The parts of a source's layout that are filtered: those the destination
// magnifies, and those it minifies by less than half a side, where the
// plug-in's few samples a pixel, reading texels as blocks, measure a pixel's
// share of each texel coarsely. Not where one texel lies on one pixel
// (within a thousandth a side): there a centred nearest fetch gives back
// every texel. The polygons are in texels of the source's image through its
// transform (x = (tx x repeat_x + offset_x) x width, y alike); magnification
// is over them all (square root of their destination area in output pixels
// over their source area in texels).
struct FilteredParts {
    std::vector<std::vector<std::array<double, 2>>> polygons;
    double magnification = 1;
};

// With match (the destination's faces paired with the layout's), part by
// part; without one, or when it paired nothing, the layouts as wholes (as
// magnification does).
FilteredParts filtered_parts(const host::Mesh &layout, const host::Image &image,
                             const host::TextureTransform &transform, const host::Mesh &destination, int output_width,
                             int output_height, const matching::MeshMatch *match, unsigned threads = 0);

// Per texel of a width x height image (row after row): 1 where a polygon of
// parts, or the texels within reach texels of it, lies (the image tiled: a
// polygon past its edges marks the texels it wraps onto).
std::vector<std::uint8_t> texels_near(const FilteredParts &parts, int width, int height, double reach,
                                      unsigned threads = 0);

// --filter bilinear for one source baked onto destination at the given
// output size: the image upsampled by bilinear_factor at the filtered parts'
// magnification, filtered bilinearly there (and a texel around), every other
// texel repeated as it is and lifted where the copies allow; with no part
// filtered, upsampled twice as copies for their lift alone (within 64 M
// texels). Then given a clamped border two output pixels wide (at most 256
// texels) when the layout does not tile it; transform follows.
void filter_source_bilinear(host::Image &image, host::TextureTransform &transform, const host::Mesh &layout,
                            const host::Mesh &destination, int output_width, int output_height,
                            const matching::MeshMatch *match, unsigned threads = 0);

} // namespace preparing
