// How a destination mesh is carried into its source's frame: both centred on
// their bounding boxes, then turned or mirrored (by quarter turns, or by any
// rotation) and scaled.
#pragma once

#include "host/host.h"

#include <array>
#include <optional>
#include <string>

namespace matching {

// A 3 x 3 matrix by rows.
using Matrix3 = std::array<std::array<double, 3>, 3>;

struct Placement {
    // source[i] = source_centre[i] + scale * sign[i] * (p[axis[i]] - destination_centre[axis[i]]) + shift[i]
    // or, with a rotation (axis and sign then unused):
    // source[i] = source_centre[i] + scale * sum_j rotation[i][j] * (p[j] - destination_centre[j]) + shift[i]
    std::array<int, 3> axis{0, 1, 2};
    std::array<int, 3> sign{1, 1, 1};
    double scale = 1.0;
    std::array<float, 3> destination_centre{};
    std::array<float, 3> source_centre{};
    // What lines the meshes up when their bounding boxes' centres do not:
    // zero unless the box of one was changed (a vertex pulled past it, a
    // part cut off).
    std::array<double, 3> shift{};
    // A turn by other than quarter turns: orthonormal, a mirror when its
    // determinant is negative.
    std::optional<Matrix3> rotation;

    std::array<double, 3> to_source(const std::array<float, 3> &p) const;
    // Offsets from the source centre, before the centre is added back: what
    // the source's own centred coordinates are compared with.
    double centred(const std::array<float, 3> &p, int i) const {
        if (rotation) {
            const std::array<double, 3> &row = (*rotation)[i];
            return scale * (row[0] * (static_cast<double>(p[0]) - destination_centre[0]) +
                            row[1] * (static_cast<double>(p[1]) - destination_centre[1]) +
                            row[2] * (static_cast<double>(p[2]) - destination_centre[2])) +
                   shift[i];
        }
        return scale * sign[i] * (static_cast<double>(p[axis[i]]) - destination_centre[axis[i]]) + shift[i];
    }
    // Anything but the meshes as they are, centred on their boxes.
    bool transforms() const;
};

// The meshes' centres are host::mesh_centre's.
using host::mesh_centre;

// Whether the placement turns the destination into its mirror image.
bool is_mirror(const Placement &placement);

// "(x, z, -y)": the destination's axes as the source sees them; with a
// rotation, "30 degrees about (0, 0, 1)" as turning_text says it.
std::string axes_text(const Placement &placement);

// A rotation (or mirror) as an axis and an angle: "turning it 30 degrees about
// (0, 0, 1)", "mirroring it across the plane normal to (1, 0, 0)" (and
// "turning it 90 degrees about that axis" when the mirror also turns), "mirroring it
// through its centre".
std::string turning_text(const Matrix3 &rotation);

// "after turning it (x, z, -y) and scaling it by 0.01", "after scaling it by
// 2.54", "after lining up their faces, as their bounding boxes differ" (with
// a shift, after any turn or scale), "after turning it 30 degrees about (0, 0, 1)"
// (a rotation's own shift goes unsaid: a turn moves the centres anyway), or
// empty for none of these.
std::string placement_text(const Placement &placement);

} // namespace matching
