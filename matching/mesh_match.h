// Finds how a destination mesh lies on a source mesh: the placement (turn,
// mirror, scale) under which the most destination faces have an exact
// partner, and those partners.
#pragma once

#include "matching/face_matching.h"
#include "matching/placement.h"

#include <string>

namespace matching {

struct MeshMatch {
    Placement placement;
    FaceMatches faces;
    // The plug-in's own pairing of the meshes as they are is already right:
    // every face has its partner at the same sorted place.
    bool plain_pairing_complete = false;
    // Other placements that paired as many of the sampled faces as the one
    // taken (the first in a fixed order): a symmetric mesh.
    std::size_t equally_good = 0;
    // Positions were paired within this distance (in the source's units) of
    // a source vertex, for a general rotation; 0: by their snapped values.
    double tolerance = 0.0;
};

// Tries the meshes as they are first; when that leaves faces unpaired, each
// of the 48 signed axis permutations with a uniform scale from the meshes'
// extents (snapped to a common unit ratio when within 1 % of one), scored on
// a sample of faces; when even the best of those pairs under half the
// sample (of a destination of 16 faces or more), each again shifted as the
// boxes' ends and the faces' edges propose, for a changed bounding box,
// taking a shift only when it pairs half the sample; and keeps the best (the
// meshes as they are on a tie).
MeshMatch match_meshes(const host::Mesh &destination, const host::Mesh &source);

// The scale that takes extents of destination to those of source along the
// placement's axes (1 when no axis has extent on both), snapped to a common
// unit ratio.
double estimated_scale(const host::Mesh &destination, const host::Mesh &source, const Placement &placement);

// value as the nearest power of ten times 1, 2.54, 0.3048 or their inverses
// when it lies within 1 % of one; otherwise value.
double snapped_unit_ratio(double value);

} // namespace matching
