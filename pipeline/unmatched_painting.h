// After the plug-in's bake: paints the destination faces that have no exact
// partner in a source from the closest point of that source's surface
// (--unmatched nearest), and tells the coverage bake of --padding which
// pixels it painted. Builds without Embree (the Windows test host) have no
// closest-surface painting: there the faces stay as the plug-in left them.
#pragma once

#include "host/host.h"
#include "pipeline/unmatched_options.h"

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pipeline {

// Whether this build can paint by closest surface.
bool closest_surface_available();

using ToSource = std::function<std::array<double, 3>(const std::array<float, 3> &)>;

// For a source of which no face pairs, nothing exact tells how the meshes
// lie: of the destination as it lies and centred (the matcher's placement),
// the one nearer the source's surface. A level of detail made in place keeps
// its position, while its bounding box, and so its centre, may move.
ToSource unpaired_placement(const host::Mesh &destination, const host::Mesh &source, ToSource centred);

struct UnmatchedSource {
    std::string name; // the object argument, for messages
    const host::Mesh *mesh = nullptr;
    const host::Image *texture = nullptr; // none: white
    // As the plug-in reads it, with --texel-centers' move in the offset.
    host::TextureTransform transform;
    // A destination position carried into the source's frame.
    ToSource to_source;
    // Per destination face: nonzero to paint it (it has no exact partner).
    std::vector<std::uint8_t> faces;
};

class UnmatchedPainting {
public:
    // Paints each source's faces into image in order, the first copying and
    // later ones blending by their alpha as the plug-in does, and reports
    // what it painted on err (unless quiet and nothing missed). Returns
    // exit_success, or exit_bake_failed after a message when more than half
    // of the destination's samples missed the surface of every source (as
    // far as the counts tell: the source that missed fewest missed them):
    // the meshes are then not versions of one surface.
    int paint(host::Image &image, const host::Mesh &destination, const std::string &destination_name,
              const std::vector<UnmatchedSource> &sources, const UnmatchedOptions &options, bool quiet,
              std::ostream &err);

    bool painted_any() const { return !shares_.empty(); }
    // Mixes black into the coverage bake of --padding where this painted.
    void cover(host::Image &coverage) const;

private:
    std::vector<std::pair<std::uint32_t, float>> shares_; // pixel, share painted
};

} // namespace pipeline
