// Finds how a destination mesh lies on a source mesh: the placement (turn,
// mirror, scale) under which the most destination faces have an exact
// partner, and those partners.
#pragma once

#include "matching/face_matching.h"
#include "matching/placement.h"

#include <optional>
#include <string>
#include <vector>

namespace matching {

// What --pose asks for: the pose chosen as below, the meshes as loaded, or
// one turn or mirror (with its scale, or the one from the meshes' extents).
struct PoseRequest {
    enum class Mode { automatic, as_loaded, given } mode = Mode::automatic;
    std::array<int, 3> axis{0, 1, 2};
    std::array<int, 3> sign{1, 1, 1};
    std::optional<double> scale;
};

// How the pose was chosen among the candidates.
struct PoseChoice {
    enum class By {
        pairing,     // it paired more of the sampled vertices than any other
        order,       // others paired as many; it alone keeps the files' order
        fixed_order, // others paired as many and the order told them apart no better:
                     // as loaded, else the first turn, else the first mirror
        request,     // --pose gave it
    } by = By::pairing;
    // Poses that paired as many sampled vertices, left aside (an ambiguous
    // choice, or one decided by order), turns first. A shift search's equally good
    // shifts are only counted, in MeshMatch::equally_good.
    std::vector<Placement> alternatives;
    // The order kept by the pose taken and by the best of the alternatives
    // (0 when none was measured).
    double order = 0.0, alternatives_order = 0.0;
    bool ambiguous() const { return by == By::fixed_order; }
};

struct MeshMatch {
    Placement placement;
    FaceMatches faces;
    // The plug-in's own pairing of the meshes as they are is already right:
    // every face has its partner at the same sorted place.
    bool plain_pairing_complete = false;
    // Other placements that paired as many as the one taken and that
    // nothing told apart from it: a symmetric mesh, or a regular grid's part
    // that fits at many shifts.
    std::size_t equally_good = 0;
    PoseChoice pose;
    // Positions were paired within this distance (in the source's units) of
    // a source vertex, for a general rotation; 0: by their snapped values.
    double tolerance = 0.0;
};

// Scores the meshes as they are and each of the 48 signed axis permutations
// with a uniform scale from the meshes' extents (snapped to a common unit
// ratio when within 1 % of one) by the sampled destination vertices each
// pairs with a source position (so that differently triangulated copies
// score alike), and by the sampled faces. Of poses pairing as many vertices,
// the one that clearly best keeps the files' vertex or face order is taken
// (see pose_choice.h); otherwise the meshes as they are, then a turn, then a
// mirror, the most faces first, and the choice is marked ambiguous. When no
// pose pairs half the sampled faces (of a destination of 16 faces or more),
// each is again shifted as the boxes' ends and the faces' edges propose, for
// a changed bounding box, taking a shift only when it pairs half the sample
// (half of a sharing_sources-th of it, when that many sources may each hold
// a part of the destination). request narrows the candidates to the pose
// --pose gives. The full match runs on threads threads (0: every core);
// it does not depend on their number.
MeshMatch match_meshes(const host::Mesh &destination, const host::Mesh &source, const PoseRequest &request = {},
                       std::size_t sharing_sources = 1, unsigned threads = 0);

// The scale that takes extents of destination to those of source along the
// placement's axes (1 when no axis has extent on both), snapped to a common
// unit ratio.
double estimated_scale(const host::Mesh &destination, const host::Mesh &source, const Placement &placement);

// value as the nearest power of ten times 1, 2.54, 0.3048 or their inverses
// when it lies within 1 % of one; otherwise value.
double snapped_unit_ratio(double value);

} // namespace matching
