// Analytic ground truth for bake quality: a paint that is a smooth function
// of the surface position, a source texture painted with it through the
// source's layout, the ideal bake of a destination layout, and PSNR.
#pragma once

#include "host/host.h"

#include <array>
#include <vector>

namespace bench {

using Colour = std::array<double, 3>;

// Three waves across space, one per channel, about four periods over a
// width of 2.
Colour wave_paint(const std::array<double, 3> &p);

// The paint at each texel centre ((x + 1/2) / size) of the mesh's layout;
// texels outside every triangle take the paint extrapolated from a triangle
// within two texels, so that reads at island edges find sensible paint.
host::Image painted_source_texture(const host::Mesh &mesh, int size);

// Per pixel of a size x size bake: the mean paint over the 8 x 8 sub-sample
// centres that the mesh's faces cover in its layout, and whether any face
// touches the pixel (touched without a covered sub-sample: the paint at the
// triangle's point nearest the pixel's centre). face_touch[i] holds the
// first face that touches pixel i, or -1.
struct IdealBake {
    std::vector<Colour> colour;
    std::vector<char> touched;
    std::vector<int> face_touch;
    std::vector<int> covered; // sub-samples covered, 0 to 64
};
IdealBake ideal_bake(const host::Mesh &mesh, int size);

struct Score {
    double psnr;
    long pixels;
};

// PSNR of baked against the ideal over the touched pixels for which
// include(i) is true.
template <typename Include>
Score score_bake(const host::Image &baked, const IdealBake &ideal, Include include);

Score score_bake(const host::Image &baked, const IdealBake &ideal);

} // namespace bench

#include <cmath>

template <typename Include>
bench::Score bench::score_bake(const host::Image &baked, const IdealBake &ideal, Include include) {
    double squared = 0;
    long pixels = 0;
    for (std::size_t i = 0; i < ideal.touched.size(); ++i) {
        if (!ideal.touched[i] || !include(i))
            continue;
        ++pixels;
        for (int k = 0; k < 3; ++k) {
            const double error = baked.pixels[i * baked.depth + k] - ideal.colour[i][k];
            squared += error * error;
        }
    }
    const double mse = squared / (3.0 * std::max(pixels, 1L));
    return {10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12)), pixels};
}
