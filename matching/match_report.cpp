/*
 * Turns the result of a pairing into text for the user: a summary line, a pose written as an
 * argument or as words, and warnings. Nothing here changes the match; each function builds new
 * strings from the fields it is given. The warnings reuse both pose writers, so a change to their
 * wording shows up there too. Where a pose is put into words, a free rotation is handled before
 * the axes and signs, which describe quarter turns only.
 */
#include "matching/match_report.h"

#include <cstdio>
#include <utility>

namespace matching {

// The count of paired faces must not exceed destination_faces: the difference is unsigned and
// would wrap to a huge number of faces left. With 3712 of 3732 paired, 20 are left; with none
// left, the text ends after the placement.
std::string match_summary(const MeshMatch &match, std::size_t destination_faces, const std::string &destination,
                          const std::string &source, bool painted_by_closest_surface) {
    const std::size_t paired = match.faces.paired_faces;
    std::string text = paired == destination_faces
                           ? "paired all " + std::to_string(paired)
                           : "paired " + std::to_string(paired) + " of " + std::to_string(destination_faces);
    text += " faces of " + destination + " with " + source;
    const std::string placement = placement_text(match.placement);
    if (!placement.empty())
        text += " " + placement;
    // An ambiguous pose is said by pose_warnings, with --quiet too.
    const std::size_t left = destination_faces - paired;
    if (left > 0 && painted_by_closest_surface)
        text += "; " + std::to_string(left) +
                (left == 1 ? " face has no partner and is" : " faces have no partner and are") +
                " painted from the closest surface";
    else if (left > 0)
        text += "; " + std::to_string(left) + (left == 1 ? " face has" : " faces have") + " no partner and stay" +
                (left == 1 ? "s" : "") + " unpainted";
    return text;
}

namespace {

// Six significant digits without trailing zeros: 0.01 stays "0.01" and 1 / 2.54 becomes
// "0.393701", so the text can be a rounded form of the scale.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Scale and shift do not count here, so callers test the scale themselves.
bool turned_or_mirrored(const Placement &placement) {
    return placement.rotation || placement.axis != std::array<int, 3>{0, 1, 2} ||
           placement.sign != std::array<int, 3>{1, 1, 1};
}

// "turned 30 degrees about (0, 0, 1)", "mirrored across the plane normal to ...".
std::string rotation_words(const Matrix3 &rotation) {
    // Swaps the leading verb for its participle so that the words fit after "it was taken"; text
    // that starts with neither verb is returned as it is.
    std::string text = turning_text(rotation);
    for (const auto &[verb, word] : {std::pair<std::string, std::string>{"turning it ", "turned "},
                                     std::pair<std::string, std::string>{"mirroring it ", "mirrored "}})
        if (text.compare(0, verb.size(), verb) == 0)
            return word + text.substr(verb.size());
    return text;
}

} // namespace

std::string pose_argument(const Placement &placement) {
    // Only an unscaled pose may be called as-loaded; a scale alone is still written with its axes,
    // as in "x,y,z*0.01".
    if (!turned_or_mirrored(placement) && placement.scale == 1.0)
        return "as-loaded";
    // A turn by other than quarter turns has no --pose of its own: its words.
    if (placement.rotation)
        return rotation_words(*placement.rotation) +
               (placement.scale == 1.0 ? "" : " and scaled by " + number_text(placement.scale));
    static const char names[] = {'x', 'y', 'z'};
    std::string text;
    // Entry i names the destination axis that lies along source axis i: axis {0, 2, 1} with sign
    // {1, 1, -1} gives "x,z,-y".
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            text += ',';
        if (placement.sign[i] < 0)
            text += '-';
        text += names[placement.axis[i]];
    }
    return placement.scale == 1.0 ? text : text + "*" + number_text(placement.scale);
}

std::string pose_words(const Placement &placement) {
    const std::string scaled = "scaled by " + number_text(placement.scale);
    if (!turned_or_mirrored(placement))
        return placement.scale == 1.0 ? "as loaded" : scaled;
    if (placement.rotation)
        return rotation_words(*placement.rotation) + (placement.scale == 1.0 ? "" : " and " + scaled);
    return (is_mirror(placement) ? "mirrored " : "turned ") + axes_text(placement) +
           (placement.scale == 1.0 ? "" : " and " + scaled);
}

std::vector<std::string> pose_warnings(const MeshMatch &match, const std::string &destination,
                                       const std::string &source) {
    // Holds at most two lines: one of the three ambiguity warnings, then the mirror warning, which
    // is decided separately.
    std::vector<std::string> lines;
    const Placement &taken = match.placement;
    const bool shifted = taken.shift != std::array<double, 3>{};
    // Comes first because match_meshes also sets equally_good for an ambiguous pose. When it takes
    // a shift it clears the alternatives, so ties between shifts reach the last branch.
    if (match.pose.ambiguous()) {
        std::string others;
        // Names at most three: five alternatives give three poses and " and 2 more".
        const std::size_t listed = std::min<std::size_t>(match.pose.alternatives.size(), 3);
        for (std::size_t i = 0; i < listed; ++i)
            others += (i == 0 ? "" : ", ") + pose_words(match.pose.alternatives[i]);
        if (match.pose.alternatives.size() > listed)
            others += " and " + std::to_string(match.pose.alternatives.size() - listed) + " more";
        lines.push_back("warning: the pose of " + destination + " on " + source + " is ambiguous: it was taken " +
                        pose_words(taken) + ", but " + others +
                        " pair as many of its vertices, and the files' vertex and face order tells none apart; "
                        "check the bake, or give --pose " +
                        pose_argument(match.pose.alternatives.front()) + " (or another) to choose");
    } else if (taken.rotation && match.equally_good > 0) {
        lines.push_back("warning: the pose of " + destination + " on " + source + " is ambiguous: it was taken " +
                        pose_words(taken) + ", but " + std::to_string(match.equally_good) +
                        " other turns or mirrors pair as many of its vertices; check the bake");
    } else if (shifted && match.equally_good > 0) {
        lines.push_back("warning: the pose of " + destination + " on " + source +
                        " is ambiguous: " + std::to_string(match.equally_good) +
                        " other turns, mirrors or shifts pair as many faces; the first found was taken");
    }
    // With no face paired, no texture is carried over mirrored by the pairing, so the warning is
    // left out.
    if (is_mirror(taken) && match.faces.paired_faces > 0)
        lines.push_back("warning: " + destination + " pairs with " + source + " as its mirror image " +
                        (taken.rotation ? "(" + pose_words(taken) + ")" : axes_text(taken)) +
                        (match.pose.by == PoseChoice::By::order ? ", which alone keeps the files' order" : "") +
                        ": the texture is baked mirrored" +
                        (match.pose.by == PoseChoice::By::request ? " (as --pose asked)" : ""));
    return lines;
}

} // namespace matching
