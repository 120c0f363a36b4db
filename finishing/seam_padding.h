// --padding-mode adjacent: a gutter pixel beside an island's edge shows what
// lies across that edge on the surface. Where an edge is a seam (the face on
// its other side in the mesh has its texture elsewhere), the neighbouring
// face is unfolded across the edge into the island's texture space, and the
// gutter pixel takes the baked colour of the point of that face it covers.
// Filtering and mip-maps at the seam then mix both sides' true colours
// rather than one side smeared outward.
#pragma once

#include "finishing/island_pixels.h"
#include "host/host.h"

#include <vector>

namespace finishing {

// For each pixel not known (zero in known) within reach pixels of a seam edge
// of the mesh's layout, on its outer side and beside the edge (not beyond its
// ends): the bilinear mean of the known
// pixels of image around the point of the neighbouring face it covers, that
// face unfolded across the edge and its layout carried on past its own
// corners; taken from the nearest such edge, and left as it is when no known
// pixel lies around that point. Those pixels are then marked known. Faces
// are fans from their first corner; edges are matched by the positions of
// their ends. Time in proportion to the seams' length times reach, plus the
// mesh.
// islands (map_island_pixels of the same mesh and size) keeps the samples
// on the neighbour's own island: only pixels it owns are read.
void fill_across_seams(host::Image &image, std::vector<unsigned char> &known, const host::Mesh &mesh,
                       const IslandPixels &islands, int reach);

} // namespace finishing
