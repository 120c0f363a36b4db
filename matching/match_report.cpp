#include "matching/match_report.h"

namespace matching {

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
    if (match.equally_good > 0)
        text += " (" + std::to_string(match.equally_good) +
                (match.placement.shift == std::array<double, 3>{} || match.placement.rotation
                     ? " other turns or mirrors"
                     : " other turns, mirrors or shifts") +
                " pair as many faces; the first in the fixed order was taken)";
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

} // namespace matching
