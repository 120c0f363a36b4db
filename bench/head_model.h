// A head-like closed surface of our own for the closest-surface benchmark:
// a cube-sphere pushed out into a skull with a nose, ears, eye sockets and a
// chin, in two texture layouts, and a copy with half its triangles.
#pragma once

#include "host/host.h"

#include <array>

namespace bench {

enum class HeadLayout {
    atlas,   // the six cube faces in a 3 x 2 atlas
    islands, // each cube face cut into charts, turned, mirrored and shuffled over an atlas
};

// cells x cells squares per cube face (two triangles each). With
// rows_per_cell 2 only every second row of vertices is kept: the same
// vertices' half, with half the triangles, each spanning two rows (a 50 %
// decimated copy). charts_per_side: charts per cube-face side for islands.
host::Mesh head_mesh(int cells, HeadLayout layout, int rows_per_cell = 1, int charts_per_side = 6, unsigned seed = 7);

// The head's surface point in the direction of the unit vector d.
std::array<double, 3> head_point(const std::array<double, 3> &d);

} // namespace bench
