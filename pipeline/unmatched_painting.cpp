/*
 * Paints faces without an exact partner from each source's closest surface in turn, and judges
 * from the missed samples whether the meshes belong together at all. paint collects the share it
 * painted of each pixel in shares_, adding to what earlier calls left there, and cover hands these
 * to the coverage image, so it has to run after paint. Without OVELLINE_CLOSEST_SURFACE the same
 * functions exist but leave the images alone.
 */
#include "pipeline/unmatched_painting.h"

#include "pipeline/bake_run.h"

#ifdef OVELLINE_CLOSEST_SURFACE
#include "nearest/face_painting.h"
#include "nearest/painted_coverage.h"
#include "nearest/placement_fit.h"
#endif

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace pipeline {

#ifdef OVELLINE_CLOSEST_SURFACE

bool closest_surface_available() { return true; }

// Tries all destination vertices in two placements, 0 as they lie and 1 centred, and lets
// nearest_fit pick. An answer other than 1 keeps them where they lie.
ToSource unpaired_placement(const host::Mesh &destination, const host::Mesh &source, ToSource centred) {
    std::vector<std::vector<nearest::Point>> candidates(2);
    for (const auto &v : destination.vertices) {
        candidates[0].push_back({v[0], v[1], v[2]});
        candidates[1].push_back(centred(v));
    }
    if (nearest::nearest_fit(source, candidates) == 1)
        return centred;
    return [](const std::array<float, 3> &p) { return std::array<double, 3>{p[0], p[1], p[2]}; };
}

namespace {

// Three significant digits, not decimals: 0.012345 becomes 0.0123.
std::string distance_text(double distance) {
    std::ostringstream text;
    text << std::setprecision(3) << distance;
    return text.str();
}

// An empty whole gives 0.0 % instead of a division by zero; 1 of 3 gives 33.3 %.
std::string percent_text(std::size_t part, std::size_t whole) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << (whole ? 100.0 * part / whole : 0.0) << " %";
    return text.str();
}

} // namespace

int UnmatchedPainting::paint(host::Image &image, const host::Mesh &destination, const std::string &destination_name,
                             const std::vector<UnmatchedSource> &sources, const UnmatchedOptions &options, bool quiet,
                             std::ostream &err) {
    std::size_t destination_samples = 0;
    bool counted = false;
    const host::Image no_texture;
    // The faces are painted from every source in turn: a sample is lost only
    // when it lies far from all of them. Each source's misses bound that
    // from above; the fewest is the figure judged.
    std::size_t fewest_missed = 0;
    double fewest_distance = 0.0;
    const UnmatchedSource *fewest_source = nullptr;
    std::size_t painting_sources = 0;
    const auto paints = [](const UnmatchedSource &source) {
        return std::any_of(source.faces.begin(), source.faces.end(), [](std::uint8_t f) { return f != 0; });
    };
    // With one painting source its own misses settle the verdict, so the loop can stop early; with
    // several, a later source may still miss fewer.
    const bool alone = std::count_if(sources.begin(), sources.end(), paints) == 1;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const UnmatchedSource &source = sources[i];
        if (!paints(source))
            continue;
        std::vector<nearest::Point> positions;
        positions.reserve(destination.vertices.size());
        for (const auto &vertex : destination.vertices)
            positions.push_back(source.to_source(vertex));
        nearest::PaintSettings settings;
        settings.samples_per_side = options.samples_per_side();
        settings.max_distance = options.max_distance;
        settings.miss_colour = options.miss_colour;
        settings.threads = options.threads;
        // The place in sources decides, not the number painted so far: when source 0 has no face
        // to paint, source 1 still blends over what the image holds.
        settings.blend = i > 0;
        const nearest::PaintResult result = nearest::paint_faces(
            destination, positions, source.faces,
            {*source.mesh, source.texture ? *source.texture : no_texture, source.transform}, image, settings);

        // Every face is marked here, not just those to paint, so misses are weighed against the
        // whole destination. If 400 of 1000 samples are to be painted and 300 miss, that is 30 %,
        // not 75 %. The total is the same for each source, so one count will do.
        if (!counted) {
            destination_samples =
                nearest::count_samples(destination, std::vector<std::uint8_t>(destination.faces.size(), 1), image.width,
                                       image.height, settings.samples_per_side);
            counted = true;
        }
        const nearest::PaintCounts &c = result.counts;
        // The first painting source is taken whatever it missed; on a tie the earlier one stays.
        if (!fewest_source || c.samples_missed < fewest_missed) {
            fewest_missed = c.samples_missed;
            fewest_distance = result.max_distance;
            fewest_source = &source;
        }
        ++painting_sources;
        // Exactly half still passes: of 1000 samples, 500 misses go on and 501 stop.
        if (alone && 2 * fewest_missed > destination_samples)
            break; // said below, before anything about what was painted
        // Misses are reported even when quiet is set.
        if (!quiet || c.samples_missed > 0) {
            err << "ovelline: painted " << c.faces << " faces (" << c.pixels << " pixels) of " << destination_name
                << " from the closest surface of " << source.name;
            if (c.samples_missed > 0)
                err << "; " << c.samples_missed << " of " << c.samples << " samples missed, farther than "
                    << distance_text(result.max_distance)
                    << (options.miss_colour ? ", and show the miss colour" : ", and leave their share unpainted");
            err << '\n';
        }
        // Appended without merging, so a pixel painted from two sources can appear twice.
        for (const nearest::PaintedShare &share : result.shares)
            shares_.emplace_back(share.pixel, share.share);
    }
    // When no source had a face to paint, fewest_source is still null and the call succeeds.
    if (fewest_source && 2 * fewest_missed > destination_samples) {
        if (painting_sources == 1)
            err << "ovelline: " << destination_name << " and " << fewest_source->name
                << " are not versions of one surface: " << percent_text(fewest_missed, destination_samples)
                << " of the destination's samples lie farther than " << distance_text(fewest_distance)
                << " from the source's surface (--max-distance sets the limit)\n";
        else
            err << "ovelline: " << destination_name << " and its " << painting_sources
                << " sources are not versions of one surface: even from the nearest, " << fewest_source->name << ", "
                << percent_text(fewest_missed, destination_samples) << " of the destination's samples lie farther than "
                << distance_text(fewest_distance) << " from the surface (--max-distance sets the limit)\n";
        // Emptied so that painted_any answers false and cover has nothing to mix in after a
        // failure. Pixels already painted into image are not put back.
        shares_.clear();
        return exit_bake_failed;
    }
    return exit_success;
}

// shares_ holds plain pairs, which keeps the nearest types out of the header for builds that lack
// them; here they are turned into the records cover_painted_pixels takes.
void UnmatchedPainting::cover(host::Image &coverage) const {
    std::vector<nearest::PaintedShare> shares;
    shares.reserve(shares_.size());
    for (const auto &[pixel, share] : shares_)
        shares.push_back({pixel, share});
    nearest::cover_painted_pixels(coverage, shares);
}

#else

bool closest_surface_available() { return false; }

// No surface distance can be measured in this build, so the centred placement is taken untested.
ToSource unpaired_placement(const host::Mesh &, const host::Mesh &, ToSource centred) { return centred; }

// shares_ stays empty here, so painted_any is false after a call.
int UnmatchedPainting::paint(host::Image &, const host::Mesh &, const std::string &,
                             const std::vector<UnmatchedSource> &, const UnmatchedOptions &, bool, std::ostream &) {
    return exit_success;
}

void UnmatchedPainting::cover(host::Image &) const {}

#endif

} // namespace pipeline
