// Paints destination faces into the output image from the closest point of
// the source's surface: for faces without an exact partner, and for the
// whole bake when nothing pairs.
#pragma once

#include "host/host.h"
#include "nearest/closest_point.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace nearest {

struct SourceSurface {
    const host::Mesh &mesh;
    const host::Image &texture;
    // As the plug-in reads the source: repeat and offset, with the half-texel
    // move of --texel-centers already in the offset.
    host::TextureTransform transform;
};

struct PaintSettings {
    int samples_per_side = 4; // S: S x S samples per output pixel, 1 to 64
    // Samples whose closest source point is farther than this are missed;
    // unset: 5 % of the diagonal of the source's bounding box.
    std::optional<double> max_distance;
    // Missed samples take this colour (alpha 255) instead of leaving their
    // share of the pixel as it was.
    std::optional<std::array<unsigned char, 3>> miss_colour;
    unsigned threads = 0; // 0: one per core
    // Each face is grown by this many pixels, as the plug-in grows its
    // triangles, so that pixels on island borders are painted whole rather
    // than mixed with the white ground. Samples in the growth are painted when
    // they find the surface and are not counted.
    double grow = 0.5;
    // False: the samples replace what the pixel held, alpha byte included (the
    // first source). True: they are laid over it by the source's alpha and
    // the pixel's alpha byte is kept (later sources), as the plug-in does.
    bool blend = false;
};

struct PaintCounts {
    std::size_t faces = 0;   // faces that got at least one painted sample
    std::size_t pixels = 0;  // pixels changed (at least one painted sample)
    std::size_t samples = 0; // inside the faces, the growth not counted
    std::size_t samples_missed = 0;
};

// The share of one pixel that the painting replaced (0 to 1), for the
// coverage bake of --padding.
struct PaintedShare {
    std::uint32_t pixel; // row x width + column
    float share;
};

struct PaintResult {
    PaintCounts counts;
    std::vector<PaintedShare> shares; // in pixel order
    double max_distance = 0;          // the limit used
};

// Paints the faces of destination whose entry in faces is nonzero into output
// (3 or 4 bytes per pixel, row 0 at texture ty = 0). positions holds each
// destination vertex carried into the source's frame. Each output pixel's
// samples inside those faces find the closest point of the source's surface,
// read the source texture there bilinearly, and replace (or, blending, cover)
// their share of the pixel; the result is rounded to the nearest byte.
// Throws std::invalid_argument for settings out of range or positions of the
// wrong count, std::runtime_error when Embree fails.
PaintResult paint_faces(const host::Mesh &destination, const std::vector<Point> &positions,
                        const std::vector<std::uint8_t> &faces, const SourceSurface &source, host::Image &output,
                        const PaintSettings &settings);

// The number of samples of a width x height image with samples_per_side^2
// per pixel that lie inside the faces of mesh whose entry in faces is
// nonzero: what paint_faces would count for them, without any query.
std::size_t count_samples(const host::Mesh &mesh, const std::vector<std::uint8_t> &faces, int width, int height,
                          int samples_per_side);

// 5 % of the diagonal of the bounding box of the mesh's vertices (those
// with finite coordinates); 0 without any.
double default_max_distance(const host::Mesh &mesh);

} // namespace nearest
