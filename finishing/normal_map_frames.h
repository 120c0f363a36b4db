// Tangent-space normal maps after a bake into a new layout. Their red and
// green channels are directions in the texture frame of the island they lie
// on; where the new layout turns or mirrors an island, the copied texels
// point the wrong way. Each pixel is re-expressed from the source's frame in
// the destination's, triangle by triangle.
//
// Frames are per triangle, from positions and texture coordinates in the
// host's terms (v running up the image): tangent along increasing u,
// bitangent along increasing v, both made orthonormal in the triangle's
// plane (the frame that MikkTSpace smooths across vertices), the bitangent's
// sign following the layout's handedness.
#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace finishing {

// A source as the plug-in saw it: its mesh and its texture's repeat and offset.
struct FrameSource {
    host::Mesh mesh;
    host::TextureTransform transform;
};

struct NormalMapEncoding {
    double decode_scale = 1.0; // the source map's scale (glTF normalTexture.scale)
    double encode_scale = 1.0; // the destination's
};

// The 2 x 2 map that turns the tangent-plane part (x, y) of a normal from
// the frame of layout a to that of layout b on the triangle p (row-major:
// x' = m[0] x + m[1] y, y' = m[2] x + m[3] y). Orthogonal: a turn, or a
// mirror when the layouts differ in handedness. False for a triangle that
// is degenerate in space or in either layout.
bool frame_change(const std::array<std::array<double, 3>, 3> &p, const std::array<std::array<double, 2>, 3> &a,
                  const std::array<std::array<double, 2>, 3> &b, std::array<double, 4> &m);

// Corrects image (3 or 4 bytes, rows bottom first, the baked map) in place.
// Every destination face is paired with the face of the same shape in the
// last source that has one (corner positions relative to each mesh's
// bounding-box centre, snapped to 0.0001, in the same order); its pixels
// (those whose centres it covers, and pixels outside every face take the
// nearest face's map: all of them when whole_image, otherwise those within
// one pixel) get their normal turned, renormalised and encoded again.
// Alpha is kept. Returns the number of destination faces without a partner;
// the pixels their triangles hold stay as baked (and so do those of a
// triangle degenerate in space or in either layout).
std::size_t correct_normal_map(host::Image &image, const host::Mesh &destination,
                               const std::vector<FrameSource> &sources, const NormalMapEncoding &encoding,
                               bool whole_image);

} // namespace finishing
