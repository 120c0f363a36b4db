// Corrects the island borders of a bake and fills the gutters around them,
// given a second bake of the same layout with every source colour set to 0
// (the coverage bake). The plug-in fills its output with white and mixes each
// border pixel with it in proportion to the part left unpainted, so the
// coverage bake shows, per pixel, how much of it was painted.
#pragma once

#include "finishing/island_pixels.h"
#include "host/host.h"

#include <string>
#include <vector>

namespace finishing {

// Per pixel, the painted share in 256ths less one: 255 - w, w being the
// smallest colour byte of the coverage bake's pixel (a grey source leaves the
// other colour bytes 255). 0 where nothing was painted.
std::vector<unsigned char> painted_shares(const host::Image &coverage, unsigned threads = 0);

// Replaces every byte v of each pixel with a nonzero share (alpha included)
// by the value that, mixed with white in the pixel's painted fraction p, gave
// v: (v - (1 - p) * 255) / p, rounded to the nearest and clamped to 0..255.
// Other pixels are left as they are. Both bakes are rounded to whole levels,
// so the result is good to about 1 / p levels.
void unwhiten(host::Image &image, const host::Image &coverage, const std::vector<unsigned char> &shares,
              unsigned threads = 0);

// passes rounds outward from the known pixels (nonzero in known): each round
// gives every unknown pixel with a known 8-neighbour the rounded mean of
// those neighbours, then counts it as known. Pixels not reached keep their
// bytes. Each round costs time in proportion to the pixels it fills (plus one
// scan of the image for the first), shared by threads workers (0: every
// core; the result is the same for any count). known is updated.
void extend_known_pixels(host::Image &image, std::vector<unsigned char> &known, int passes, unsigned threads = 0);

// How far, in output pixels, the plug-in's paint of an island may reach past
// its edge: half a pixel of margin and the rasteriser's widening to whole
// render samples.
constexpr double paint_reach = 1.25;

// The whole correction. A pixel only one island's paint can reach, or one
// island covers wholly, keeps its recovered colour, weighed by its painted share against the mean of the
// island's wholly painted pixels around it. A pixel that two islands' paint
// may reach belongs to the island covering most of it and takes that
// island's colour from its own side: the mean of its neighbours of that
// island, a ring at a time. Any other painted pixel keeps its recovered
// colour. Then passes rounds of gutter filling. islands
// maps the destination's layout onto the image (see map_island_pixels, with
// paint_reach). False, with a reason in error, when the two bakes or the map
// differ in size or the bakes in bytes per pixel. Time linear in the pixels.
//
// With across_seams (the destination mesh), gutter pixels within passes of a
// seam first take what lies across it (fill_across_seams), and the rounds of
// filling go on from there. With reached, it is set to 1 for every pixel the
// correction and the padding gave a colour, 0 for the rest. The linear passes
// run on threads workers (0: every core).
//
// The coverage bake and the map are taken by value: moved in, each is let go
// as soon as it has been used (at 4096 x 4096, 48 MB and 112 MB of the map
// before the gutters are filled).
bool pad_edges(host::Image &baked, host::Image coverage, IslandPixels islands, int passes, std::string &error,
               const host::Mesh *across_seams = nullptr, std::vector<unsigned char> *reached = nullptr,
               unsigned threads = 0);

} // namespace finishing
