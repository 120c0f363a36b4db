// A ground truth for mip levels: what the surface shows around each island,
// continued across its seams. A renderer that samples a reduced level near a
// seam averages texels whose footprint on the surface lies partly on the face
// across the seam, so the gutter's truth there is that face's paint, not the
// island's own edge colour.
#pragma once

#include "host/host.h"

#include <array>
#include <functional>
#include <vector>

namespace bench {

using Paint = std::function<std::array<double, 3>(const std::array<double, 3> &)>;

struct ContinuedTruth {
    std::vector<std::array<double, 3>> colour;
    std::vector<char> defined;
};

// Per pixel of a size x size image of the mesh's layout: the given colour
// where touched is set; elsewhere, within reach pixels of an island edge, the
// paint at the surface point the pixel centre stands for, found through the
// nearest edge: across a seam (an edge whose other face lies elsewhere in the
// layout), on that face unfolded over the edge; at the surface's own
// boundary, on the edge's face carried on. Pixels further off are not
// defined.
ContinuedTruth continued_truth(const host::Mesh &mesh, int size, const std::vector<std::array<double, 3>> &colour,
                               const std::vector<char> &touched, const Paint &paint, double reach);

} // namespace bench
