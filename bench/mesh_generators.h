// Inputs of the bake benchmarks, generated with fixed seeds: two meshes (a
// bumpy grid and a cube-sphere), each in two texture layouts of the same
// geometry, and painted source textures.
#pragma once

#include "host/host.h"

#include <string>

namespace bench {

enum class MeshShape { grid, sphere };

// uv_whole: one chart over the whole UV square (the grid) or the six cube
// faces in a 3 x 2 atlas (the sphere). uv_islands: the surface cut into many
// small charts, each turned and mirrored at random and packed in shuffled
// tiles of an atlas, with gutters between them.
enum class UvLayout { uv_whole, uv_islands };

struct MeshSpec {
    MeshShape shape;
    int cells; // grid: cells per side; sphere: cells per cube-face side
    // Charts of uv_islands: the grid is cut into about islands_per_side^2
    // charts; each sphere face into about islands_per_side^2.
    int islands_per_side;
};

// The mesh shape and size whose triangle count is closest to triangles (a grid of c x c
// cells has 2c^2 triangles, a cube-sphere of n x n cells per face 12n^2).
MeshSpec mesh_spec(MeshShape shape, long triangles);

// The same triangles, corners in the same order, for every layout; the face
// order is shuffled by seed so that the bake's sort has work to do.
host::Mesh make_mesh(const MeshSpec &spec, UvLayout layout, unsigned seed);

long triangle_count(const MeshSpec &spec);
int island_count(const MeshSpec &spec, UvLayout layout);

// A painted picture of size x size: gradients, stripes and discs. With
// alpha, the discs carry alpha from clear to opaque and the rest is opaque.
host::Image painted_texture(int size, bool alpha, unsigned seed);

const char *shape_name(MeshShape shape);

} // namespace bench
