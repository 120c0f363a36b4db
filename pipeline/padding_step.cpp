/*
 * Runs the edge padding on a baked image in place and, when asked, clears the gutter pixels it did
 * not reach.
 */
#include "pipeline/padding_step.h"

#include "finishing/edge_padding.h"
#include "pipeline/transparent_gutter.h"

#include <utility>
#include <vector>

namespace pipeline {

bool pad_image(host::Image &image, host::Image coverage, const host::Mesh &layout, const BakeOptions &options,
               std::string &error) {
    const unsigned threads = host_threads(options);
    // Mapped at the image's own size, since pad_edges takes islands and image together.
    finishing::IslandPixels islands =
        finishing::map_island_pixels(layout, image.width, image.height, finishing::paint_reach, threads);
    std::vector<unsigned char> reached;
    // A refusal comes before any pixel changes, so the image is padded in place.
    if (!finishing::pad_edges(image, std::move(coverage), std::move(islands), options.padding.value_or(0), error,
                              options.padding_adjacent ? &layout : nullptr, &reached, threads))
        return false;
    // Has to follow pad_edges, which fills reached.
    if (options.transparent_gutter)
        make_gutters_transparent(image, reached);
    return true;
}

} // namespace pipeline
