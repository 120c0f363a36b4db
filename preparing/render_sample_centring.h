// --texel-centers on the destination's side. The plug-in's render sample at
// integer position k stands for texture coordinate k / (N x W), where the
// area it stands for is centred on (k + 1/2) / (N x W), so each N x N block
// it reduces to one pixel sits half a sample early. And its rasteriser widens
// every triangle to whole samples and spreads the texture over the widened
// span, which stretches the layout by up to a sample at each edge. Moving
// each destination corner back by half a sample and onto a whole sample
// answers both: the blocks centre on their pixels on average, and the
// triangles need no widening.
#pragma once

#include "host/host.h"

#include <cstdint>
#include <vector>

namespace preparing {

// The mesh with every corner's tx at floor(tx x R) / R, R = N x output_width
// (the render width, N the scale the plug-in picks for output_width), and ty
// alike with N x output_height: half a sample back, rounded to the nearest
// whole sample. The stored float is chosen so that the plug-in's own product
// (R in double times tx, narrowed to float) gives that whole sample exactly.
// For the plug-in's run only: a saved model keeps the coordinates as loaded.
// Sizes of 0 or less leave the mesh as it is. On threads workers (0: every
// core).
host::Mesh centred_on_render_samples(host::Mesh mesh, int output_width, int output_height, unsigned threads = 0);

// A destination face and the source face the plug-in pairs it with: corner
// destination_corners[k] of the one with source_corners[k] of the other.
struct FacePartners {
    std::uint32_t destination_face, source_face;
    std::vector<std::uint32_t> destination_corners, source_corners;
};

// Rounding a destination corner onto a whole sample moves it by up to half
// a sample, which bends the texture over its triangles: the samples between
// the corners read the source a little beside where they stand. This gives
// each paired source face's corners the texture coordinates that the
// source's layout, mapped affinely from the destination face (exactly for a
// triangle, the closest fit for a polygon), has at the centre of the whole
// sample its partner's corner was rounded to, so that every sample reads
// the source where the centre of its area lies. Faces whose destination has
// no area, or whose corners are not all paired, are left as they are. For
// the plug-in's run only, with the destination centred_on_render_samples
// with the same output size. On threads workers (0: every core); the result
// is the same for any count.
host::Mesh following_centred_destination(host::Mesh source, const host::Mesh &destination,
                                         const std::vector<FacePartners> &partners, int output_width, int output_height,
                                         unsigned threads = 0);

} // namespace preparing
