/*
 * Turns the per-face painting records of a bake into names, tallies and one merged list, and
 * derives a supersampling factor from a width; no state is kept between calls.
 */
#include "finishing/bake_summary.h"

#include <algorithm>

namespace finishing {

const char *painting_name(FacePainting painting) {
    switch (painting) {
    case FacePainting::paired:
        return "paired";
    case FacePainting::transformed:
        return "transformed";
    case FacePainting::closest_surface:
        return "closest_surface";
    case FacePainting::unpainted:
        break;
    }
    // Reached for unpainted and for a value outside the enumerators, so the result is never null.
    return "unpainted";
}

FaceCounts count_faces(const std::vector<FacePainting> &faces) {
    FaceCounts counts;
    for (FacePainting face : faces) {
        switch (face) {
        case FacePainting::paired:
            ++counts.paired;
            break;
        case FacePainting::transformed:
            ++counts.transformed;
            break;
        case FacePainting::closest_surface:
            ++counts.closest_surface;
            break;
        case FacePainting::unpainted:
            ++counts.unpainted;
            break;
        }
    }
    return counts;
}

// The result has one entry per destination face: a source's shorter list leaves the remaining
// faces as they were, and entries past the face count are ignored.
std::vector<FacePainting> destination_painting(const BakeSummary &summary) {
    std::vector<FacePainting> faces(summary.destination.faces, FacePainting::unpainted);
    for (const SourceSummary &source : summary.sources)
        for (std::size_t i = 0; i < faces.size() && i < source.destination_faces.size(); ++i)
            faces[i] = std::max(faces[i], source.destination_faces[i]);
    return faces;
}

int supersampling_for_width(int width) {
    if (width <= 0)
        return 0;
    // Integer division truncates before clamping: 1500 gives 5, 512 gives 16 and so 8, 4096 gives
    // 2 and so 4.
    return std::clamp(8192 / width, 4, 8);
}

} // namespace finishing
