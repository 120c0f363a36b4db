// Which of a destination's texture islands touch each pixel of its baked
// image. The plug-in paints every island grown by half a pixel, in list
// order, so where two islands come closer than that, a pixel may hold both
// islands' paint; knowing the islands from the layout, border recovery can
// take each island's colour from its own side.
#pragma once

#include "host/host.h"

#include <cstdint>
#include <vector>

namespace finishing {

// Per face of mesh, the index of its island: faces that share a corner (the
// same position at the same texture coordinates) are in one island, also
// where the file gives each face vertices of its own (as a flat-shaded glTF
// does, to give them their normals). Islands are numbered from 0 in the
// order of their first face.
std::vector<int> face_islands(const host::Mesh &mesh);

struct IslandPixels {
    int width = 0, height = 0;
    // Per pixel, row 0 at texture ty = 0 as host images keep them:
    std::vector<int> owner;                 // the touching island covering most of it; -1 when none touches it
    std::vector<std::uint8_t> owner_points; // of 16 points of the pixel, how many the owner covers
    std::vector<std::uint8_t> touching;     // how many islands touch it, 2 meaning two or more
    std::vector<int> reacher;               // the island that reaches it grown by reach; -1 none
    std::vector<std::uint8_t> reaching;     // how many islands reach it so grown, 2 meaning two or more
};

// Rasterises the mesh's faces (fans from their first corner) at tx x width,
// ty x height. A triangle touches a pixel when it meets the pixel's square
// (edges included) and reaches it when it meets the square grown by reach
// pixels on every side. Coverage is counted at 4 x 4 points of the pixel.
// Time in proportion to the pixels the triangles' boxes span, shared by
// bands of rows on threads workers (0: every core; the map is the same for
// any count); width and height must be positive.
IslandPixels map_island_pixels(const host::Mesh &mesh, int width, int height, double reach, unsigned threads = 0);

} // namespace finishing
