/*
 * Turns the text of a pose into axes, signs and a scale, fills in settings that other options
 * imply, and refuses pairs of options that conflict. The functions share no state: parsing returns
 * a new request, settling changes the options in place, and the combination check only reads them.
 * Bad input ends in a UsageError.
 */
#include "pipeline/bake_options.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pipeline {

matching::PoseRequest parse_pose(const std::string &text) {
    matching::PoseRequest pose;
    if (text == "auto")
        return pose;
    if (text == "as-loaded") {
        pose.mode = matching::PoseRequest::Mode::as_loaded;
        return pose;
    }
    const std::string form = "--pose '" + text +
                             "' must be auto, as-loaded or a turn such as x,z,-y (each of x, y and z once, a minus "
                             "sign where an axis is reversed), optionally with *SCALE";
    const auto star = text.find('*');
    const std::string turn = text.substr(0, star);
    // Starting with one empty entry keeps empty fields: "x,z," gives three axes, the last empty
    // and refused below. Spaces are dropped, so "- y" reads as "-y".
    std::vector<std::string> axes(1);
    for (char c : turn) {
        if (c == ',')
            axes.emplace_back();
        else if (c != ' ')
            axes.back() += c;
    }
    if (axes.size() != 3)
        throw UsageError(form);
    std::array<bool, 3> named{};
    for (int i = 0; i < 3; ++i) {
        std::string axis = axes[i];
        pose.sign[i] = 1;
        if (!axis.empty() && (axis[0] == '-' || axis[0] == '+')) {
            pose.sign[i] = axis[0] == '-' ? -1 : 1;
            axis.erase(0, 1);
        }
        // The length test comes first so that axis[0] exists, and the range test keeps the index
        // into named within 0 to 2.
        if (axis.size() != 1 || axis[0] < 'x' || axis[0] > 'z' || named[axis[0] - 'x'])
            throw UsageError(form);
        // "x,z,-y" gives axes 0, 2, 1 with signs 1, 1, -1.
        pose.axis[i] = axis[0] - 'x';
        named[axis[0] - 'x'] = true;
    }
    pose.mode = matching::PoseRequest::Mode::given;
    if (star != std::string::npos) {
        const std::string number = text.substr(star + 1);
        char *end = nullptr;
        // strtod would skip leading white space, so that case and an empty number bypass it,
        // leaving end null for the check below to refuse.
        const double scale = number.empty() || std::isspace(static_cast<unsigned char>(number[0]))
                                 ? 0.0
                                 : std::strtod(number.c_str(), &end);
        if (!end || *end != '\0' || !std::isfinite(scale) || !(scale >= 1e-9 && scale <= 1e9))
            throw UsageError("--pose '" + text + "': the scale after * must be a number from 1e-9 to 1e9");
        pose.scale = scale;
    }
    return pose;
}

void settle_options(BakeOptions &options, bool best, std::optional<bool> filter_bilinear) {
    options.filter_bilinear = filter_bilinear.value_or(best);
    if (best) {
        options.texel_centers = true;
        if (!options.padding)
            options.padding = 16;
    }
    // Runs after the block above, so best with a transparent gutter keeps 16 passes, not 0.
    if (options.transparent_gutter && !options.padding)
        options.padding = 0;
    // The closest-surface queries share the plug-in's thread count.
    if (options.threads)
        options.unmatched.threads = static_cast<unsigned>(*options.threads);
}

void check_option_combinations(const BakeOptions &options) {
    // Even as-loaded is refused with sorted pairing; only the automatic mode passes.
    if (options.pairing == PairingMode::sorted && options.pose.mode != matching::PoseRequest::Mode::automatic)
        throw UsageError("--pose " + options.pose_text +
                         " needs --pairing matched: sorted pairs the objects as loaded");
    if (options.threads && options.whole_buffer)
        throw UsageError("--threads and --whole-buffer exclude each other");
}

} // namespace pipeline
