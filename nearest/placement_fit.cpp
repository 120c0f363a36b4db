/*
 * Measures each candidate placement by the median distance of its vertices to the source's
 * surface, using one index for all, and picks the smallest.
 */
#include "nearest/placement_fit.h"

#include "nearest/source_triangles.h"
#include "nearest/surface_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nearest {

std::size_t nearest_fit(const host::Mesh &source, const std::vector<std::vector<Point>> &candidates) {
    if (candidates.size() < 2 || candidates.front().empty())
        return 0;
    SourceTriangles surface = source_triangles(source);
    const SurfaceIndex index(std::move(surface.vertices), std::move(surface.triangles));
    const std::size_t count = candidates.front().size();
    // At least 1, or the loop would never advance on small meshes.
    const std::size_t step = std::max<std::size_t>(1, count / 2000);
    std::size_t best = 0;
    double best_median = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        std::vector<double> distances;
        for (std::size_t v = 0; v < count && v < candidates[c].size(); v += step) {
            const std::optional<SurfaceHit> hit =
                index.closest(candidates[c][v], std::numeric_limits<double>::infinity());
            // A vertex without a hit counts as infinitely far, so it weighs against the candidate
            // instead of dropping out.
            distances.push_back(hit ? hit->distance : std::numeric_limits<double>::infinity());
        }
        // Puts only the middle element in place, without a full sort; of four distances it takes
        // the third smallest.
        std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
        const double median = distances[distances.size() / 2];
        if (median < best_median) {
            best_median = median;
            best = c;
        }
    }
    return best;
}

} // namespace nearest
