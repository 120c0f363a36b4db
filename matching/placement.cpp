#include "matching/placement.h"

#include "plugin/geometry_rules.h"

#include <cstdio>
#include <vector>

namespace matching {

std::array<double, 3> Placement::to_source(const std::array<float, 3> &p) const {
    return {source_centre[0] + centred(p, 0), source_centre[1] + centred(p, 1), source_centre[2] + centred(p, 2)};
}

bool Placement::transforms() const {
    return axis != std::array<int, 3>{0, 1, 2} || sign != std::array<int, 3>{1, 1, 1} || scale != 1.0 ||
           shift != std::array<double, 3>{};
}

std::array<float, 3> mesh_centre(const host::Mesh &mesh) {
    if (mesh.vertices.empty())
        return {0.0f, 0.0f, 0.0f};
    std::array<float, 3> low = mesh.vertices.front(), high = low;
    for (const auto &vertex : mesh.vertices)
        for (int i = 0; i < 3; ++i) {
            if (vertex[i] > high[i])
                high[i] = vertex[i];
            if (vertex[i] < low[i])
                low[i] = vertex[i];
        }
    return {box_centre(low[0], high[0]), box_centre(low[1], high[1]), box_centre(low[2], high[2])};
}

std::string axes_text(const Placement &placement) {
    static const char names[] = {'x', 'y', 'z'};
    std::string text = "(";
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            text += ", ";
        if (placement.sign[i] < 0)
            text += '-';
        text += names[placement.axis[i]];
    }
    return text + ")";
}

namespace {

// +1 for a turn, -1 for a mirror image.
int handedness(const Placement &placement) {
    const auto &a = placement.axis;
    int inversions = (a[0] > a[1]) + (a[0] > a[2]) + (a[1] > a[2]);
    int parity = inversions % 2 ? -1 : 1;
    return parity * placement.sign[0] * placement.sign[1] * placement.sign[2];
}

std::string scale_text(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", scale);
    return text;
}

} // namespace

bool is_mirror(const Placement &placement) { return handedness(placement) < 0; }

std::string placement_text(const Placement &placement) {
    const bool moved = placement.axis != std::array<int, 3>{0, 1, 2} || placement.sign != std::array<int, 3>{1, 1, 1};
    std::vector<std::string> steps;
    if (moved)
        steps.push_back((handedness(placement) > 0 ? "turning it " : "mirroring it ") + axes_text(placement));
    if (placement.scale != 1.0)
        steps.push_back("scaling it by " + scale_text(placement.scale));
    if (placement.shift != std::array<double, 3>{})
        steps.push_back("lining up their faces, as their bounding boxes differ");
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i)
        text += (i == 0 ? "after " : i + 1 == steps.size() ? " and " : ", ") + steps[i];
    return text;
}

} // namespace matching
