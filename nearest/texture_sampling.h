// Bilinear reads of a source texture, with the texel indexing of the
// plug-in's own nearest-texel fetch.
#pragma once

#include "host/host.h"

#include <array>

namespace nearest {

// Four channel values (0 to 255, not rounded) of image at texture coordinates
// (tx, ty), the source's repeat and offset already applied. Texel centres lie
// where tx x width and ty x height are whole numbers, which is where the
// plug-in's rounding puts them (--texel-centers moves the offset by half a
// texel, and with it the centres). The four texels around the point are
// weighted by distance; each one's column and row are found as the plug-in
// finds them: past the image they wrap (repeat), before its start they stay
// on the first column or row. Channel j is byte j of the texels, or 255 where
// the image has no byte j, as the plug-in copies. An empty image gives 255s.
std::array<double, 4> sample_bilinear(const host::Image &image, double tx, double ty);

// (tx, ty) through a source's repeat and offset, in double. The plug-in moves
// its corners (repeat_and_offset, stored as floats) and interpolates between
// them; this moves a point already interpolated in double between a source
// triangle's corners, so it keeps the double: rounding it to a float would
// only move the bilinear weights, by up to one unit in a colour byte.
std::array<double, 2> apply_transform(const host::TextureTransform &transform, double tx, double ty);

} // namespace nearest
