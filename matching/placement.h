// How a destination mesh is carried into its source's frame: both centred on
// their bounding boxes, then turned or mirrored by quarter turns and scaled.
#pragma once

#include "host/host.h"

#include <array>
#include <string>

namespace matching {

struct Placement {
    // source[i] = source_centre[i] + scale * sign[i] * (p[axis[i]] - destination_centre[axis[i]]) + shift[i]
    std::array<int, 3> axis{0, 1, 2};
    std::array<int, 3> sign{1, 1, 1};
    double scale = 1.0;
    std::array<float, 3> destination_centre{};
    std::array<float, 3> source_centre{};
    // What lines the meshes up when their bounding boxes' centres do not:
    // zero unless the box of one was changed (a vertex pulled past it, a
    // part cut off).
    std::array<double, 3> shift{};

    std::array<double, 3> to_source(const std::array<float, 3> &p) const;
    // Offsets from the source centre, before the centre is added back: what
    // the source's own centred coordinates are compared with.
    double centred(const std::array<float, 3> &p, int i) const {
        return scale * sign[i] * (static_cast<double>(p[axis[i]]) - destination_centre[axis[i]]) + shift[i];
    }
    // Anything but the meshes as they are, centred on their boxes.
    bool transforms() const;
};

// The bounding-box centre by the plug-in's rule; (0, 0, 0) without vertices.
std::array<float, 3> mesh_centre(const host::Mesh &mesh);

// Whether the placement turns the destination into its mirror image.
bool is_mirror(const Placement &placement);

// "(x, z, -y)": the destination's axes as the source sees them.
std::string axes_text(const Placement &placement);

// "after turning it (x, z, -y) and scaling it by 0.01", "after scaling it by
// 2.54", "after lining up their faces, as their bounding boxes differ" (with
// a shift, after any turn or scale), or empty for none of these.
std::string placement_text(const Placement &placement);

} // namespace matching
