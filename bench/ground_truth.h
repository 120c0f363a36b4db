// The analytic ground truth of a bake: generated meshes painted by a smooth
// function of the surface position, so that the ideal value of every
// destination pixel is known (the mean of the function over the part of the
// pixel that the islands cover), and the score of a baked image against it.
#pragma once

#include "host/host.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Vec3 = std::array<double, 3>;
using Colour = std::array<double, 3>;

// The paint: three waves across space, one per channel.
Colour paint(const Vec3 &p);

// The source texture of size x size: the paint at each texel centre of the
// mesh's layout, extrapolated two texels past the islands.
host::Image source_texture(const host::Mesh &mesh, int size);

// Per pixel of a size x size bake onto the mesh's layout: the mean paint over
// the 8 x 8 sub-samples the islands cover, and whether an island touches it.
struct Ideal {
    std::vector<Colour> colour;
    std::vector<char> touched;
    std::vector<int> covered; // the sub-samples covered, 0 to 64
};
Ideal ideal_bake(const host::Mesh &mesh, int size);

// PSNR over the touched pixels, and the share of them off by more than 32
// and by more than 64 levels; PSNR over the pixels the islands cover wholly
// (when the ideal counts its covered sub-samples).
struct Score {
    double psnr;
    double gross_percent;
    long touched;
    double very_gross_percent = 0;
    double interior_psnr = 0;
};
Score score(const host::Image &baked, const Ideal &ideal);
// The same over the touched pixels i for which include(i) is true.
Score score(const host::Image &baked, const Ideal &ideal, const std::function<bool(std::size_t)> &include);

// Runs a command (argv[0] a path) and returns its wall time in seconds; exits
// the program when it fails.
double run_command(const std::vector<std::string> &arguments);

} // namespace bench
