#include "matching/placement.h"

#include "plugin/geometry_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace matching {

std::array<double, 3> Placement::to_source(const std::array<float, 3> &p) const {
    return {source_centre[0] + centred(p, 0), source_centre[1] + centred(p, 1), source_centre[2] + centred(p, 2)};
}

bool Placement::transforms() const {
    return axis != std::array<int, 3>{0, 1, 2} || sign != std::array<int, 3>{1, 1, 1} || scale != 1.0 ||
           shift != std::array<double, 3>{} || rotation.has_value();
}

std::string axes_text(const Placement &placement) {
    if (placement.rotation) {
        const std::string turn = turning_text(*placement.rotation);
        const std::size_t by = turn.find("it ");
        return by == std::string::npos ? turn : turn.substr(by + 3);
    }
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
    // The sign of the signed permutation's determinant: (x, z, -y) has axis {0, 2, 1}, one
    // inversion, so parity -1, and one negative sign; they multiply to +1, a turn.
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

// A number to three decimals, without trailing zeros: "0.267", "1", "0".
std::string short_number(double value, const char *format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

std::string vector_text(const std::array<double, 3> &v) {
    return "(" + short_number(v[0], "%.3f") + ", " + short_number(v[1], "%.3f") + ", " + short_number(v[2], "%.3f") +
           ")";
}

double determinant(const Matrix3 &m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The angle (0 to 180 degrees) and unit axis of a proper rotation; the axis
// is (0, 0, 1) for no turn at all.
void axis_and_angle(const Matrix3 &r, std::array<double, 3> &axis, double &degrees) {
    const double pi = 3.14159265358979323846;
    const double cosine = std::clamp((r[0][0] + r[1][1] + r[2][2] - 1.0) / 2.0, -1.0, 1.0);
    const double angle = std::acos(cosine);
    degrees = angle * 180.0 / pi;
    std::array<double, 3> a{r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]};
    double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (cosine < -0.5) {
        // Near a half turn the skew part vanishes: the axis is the column of
        // greatest length of (r + r^T) / 2 - cos I, which is (1 - cos) a a^T,
        // its sign taken from the skew part.
        int best = 0;
        std::array<std::array<double, 3>, 3> columns;
        double best_length = -1.0;
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k)
                columns[c][k] = 0.5 * (r[k][c] + r[c][k]) - (k == c ? cosine : 0.0);
            const double l = std::sqrt(columns[c][0] * columns[c][0] + columns[c][1] * columns[c][1] +
                                       columns[c][2] * columns[c][2]);
            if (l > best_length) {
                best_length = l;
                best = c;
            }
        }
        std::array<double, 3> b = columns[best];
        if (b[0] * a[0] + b[1] * a[1] + b[2] * a[2] < 0.0)
            b = {-b[0], -b[1], -b[2]};
        a = b;
        length = best_length;
    }
    if (!(length > 1e-12)) {
        axis = {0.0, 0.0, 1.0};
        return;
    }
    axis = {a[0] / length, a[1] / length, a[2] / length};
}

} // namespace

bool is_mirror(const Placement &placement) {
    return placement.rotation ? determinant(*placement.rotation) < 0.0 : handedness(placement) < 0;
}

std::string turning_text(const Matrix3 &rotation) {
    std::array<double, 3> axis;
    double degrees;
    if (determinant(rotation) > 0.0) {
        axis_and_angle(rotation, axis, degrees);
        return "turning it " + short_number(degrees, "%.1f") + " degrees about " + vector_text(axis);
    }
    // A mirror is minus a turn, and minus the identity is the mirror across
    // the plane normal to any axis together with a half turn about it.
    Matrix3 turn;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turn[i][j] = -rotation[i][j];
    axis_and_angle(turn, axis, degrees);
    // rotation = mirror(a) * turn(a, degrees + 180): the remaining turn is
    // by 180 - degrees about -a, which is normal to the same plane.
    const double remaining = 180.0 - degrees;
    std::array<double, 3> normal{-axis[0], -axis[1], -axis[2]};
    if (degrees < 0.05)
        return "mirroring it through its centre";
    if (remaining < 0.05) {
        // A plane alone: its normal pointing the way of its largest part.
        int largest = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(normal[i]) > std::fabs(normal[largest]))
                largest = i;
        if (normal[largest] < 0.0)
            normal = axis;
        return "mirroring it across the plane normal to " + vector_text(normal);
    }
    return "mirroring it across the plane normal to " + vector_text(normal) + " and turning it " +
           short_number(remaining, "%.1f") + " degrees about that axis";
}

std::string placement_text(const Placement &placement) {
    const bool moved = placement.axis != std::array<int, 3>{0, 1, 2} || placement.sign != std::array<int, 3>{1, 1, 1};
    std::vector<std::string> steps;
    if (placement.rotation)
        steps.push_back(turning_text(*placement.rotation));
    else if (moved)
        steps.push_back((handedness(placement) > 0 ? "turning it " : "mirroring it ") + axes_text(placement));
    if (placement.scale != 1.0)
        steps.push_back("scaling it by " + scale_text(placement.scale));
    if (placement.shift != std::array<double, 3>{} && !placement.rotation)
        steps.push_back("lining up their faces, as their bounding boxes differ");
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i)
        text += (i == 0 ? "after " : i + 1 == steps.size() ? " and " : ", ") + steps[i];
    return text;
}

} // namespace matching
