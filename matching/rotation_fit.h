// Finding a destination that was turned by any rotation (or mirrored), and
// perhaps scaled, on its source, when no quarter turn lays it there: the
// meshes' own shape proposes the turn (the principal axes of their distinct
// vertex positions, and, where those are ambiguous, vertices at the far ends), a least-squares
// fit on tentatively paired vertices refines each proposal, and positions
// then pair within a tolerance instead of by their snapped values.
#pragma once

#include "matching/mesh_match.h"
#include "matching/position_index.h"
#include "matching/source_faces.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace matching {

// The match under the best general rotation, when it pairs at least half
// of the sampled destination faces (sample as match_meshes scores them);
// nothing otherwise, and nothing for a sample of fewer than 16 faces. Proper rotations
// are taken before mirrors that pair as many sampled vertices; equally_good
// counts the other rotations that do. Linear in the meshes' size: the fit
// works on a sample of vertices, the pairing is one pass.
std::optional<MeshMatch> match_turned(const host::Mesh &destination, const host::Mesh &source,
                                      const PositionIndex &index, const SourceFaces &source_faces,
                                      const std::vector<std::uint32_t> &sample);

// The rotation (orthonormal, determinant +1 or -1 as mirror asks) and
// uniform scale that lay points p on points q in the least-squares sense,
// with fixed_scale > 0 as the scale when given; false for fewer than three
// points or points without spread. shift takes p's centroid, so turned and
// scaled, to q's.
bool fit_rotation(const std::vector<std::array<double, 3>> &p, const std::vector<std::array<double, 3>> &q, bool mirror,
                  double fixed_scale, Matrix3 &rotation, double &scale, std::array<double, 3> &shift);

} // namespace matching
