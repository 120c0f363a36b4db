// The banded bake's frame: band buffers, every source prepared and gathered
// on the host's thread, then the bands drawn by the workers.
#include "bake/bake.h"
#include "bake/banded_bake.h"
#include "correspondence/correspondence.h"
#include "image/image.h"
#include "plugin/plugin_allocation.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { most_band_buffers = 64 };

// A band of about this many bytes stays in a core's own cache while it is
// drawn and reduced.
static const size_t band_bytes_goal = (size_t)1 << 20;

// Output rows per band: about band_bytes_goal of render rows at the first
// choice of scale, and enough bands that every thread gets several.
static int choose_band_rows(int width, int height, int bytes_per_pixel, int factor, int threads) {
    const uint64_t row_bytes = (uint64_t)factor * (uint64_t)factor * (uint64_t)width * (uint64_t)bytes_per_pixel;
    uint64_t rows = band_bytes_goal / (row_bytes > 0 ? row_bytes : 1);
    const uint64_t balanced = ((uint64_t)height + 4u * (uint64_t)threads - 1u) / (4u * (uint64_t)threads);
    if (rows > balanced)
        rows = balanced;
    if (rows < 1)
        rows = 1;
    if (rows > (uint64_t)height)
        rows = (uint64_t)height;
    return (int)rows;
}

// Band buffers at scale *factor or, refused, one step smaller down to 1, as
// the single-buffer bake falls back; the first buffer decides the scale and
// later refusals only mean fewer workers. *factor 0 and no buffers when none
// fits: the bands are then drawn straight into the output.
static int allocate_band_buffers(int width, int band_rows, int bytes_per_pixel, int count, int *factor,
                                 unsigned char **buffers) {
    for (int n = *factor; n >= 1; --n) {
        const uint64_t bytes =
            (uint64_t)n * (uint64_t)n * (uint64_t)width * (uint64_t)band_rows * (uint64_t)bytes_per_pixel;
        if ((int64_t)n * width > INT32_MAX || bytes > (uint64_t)SIZE_MAX)
            continue;
        buffers[0] = (unsigned char *)plugin_allocate((size_t)bytes);
        if (!buffers[0])
            continue;
        int granted = 1;
        while (granted < count && (buffers[granted] = (unsigned char *)plugin_allocate((size_t)bytes)))
            ++granted;
        *factor = n;
        return granted;
    }
    *factor = 0;
    return 0;
}

bool banded_bake_fits(int width, int height) {
    const int factor = supersample_factor(width);
    return (int64_t)factor * width <= INT32_MAX && (int64_t)factor * height <= INT32_MAX &&
           reduces_by_blocks(factor * width, factor * height, width, height);
}

// The host's lists of the prepared sources (working copies and bake
// surfaces), kept until the workers draw, when the host's thread has nothing
// else to do; a failure releases them at once.
struct HostLists {
    HostList **lists;
    int count;
};

static void release_host_lists(void *context) {
    HostLists *held = static_cast<HostLists *>(context);
    for (int i = 0; i < held->count; ++i)
        ac_surfacelist_free(&held->lists[i]);
    held->count = 0;
}

static void release(BandSource *sources, int count, unsigned char **buffers, int buffer_count, HostLists *held) {
    if (held) {
        release_host_lists(held);
        plugin_release(held->lists);
    }
    for (int i = 0; i < count; ++i)
        free_band_source(&sources[i]);
    plugin_release(sources);
    for (int i = 0; i < buffer_count; ++i)
        plugin_release(buffers[i]);
}

int bake_in_bands(HostList *selection, int object_count, HostObject *destination, unsigned char *output, int width,
                  int height, int bytes_per_pixel, int threads, unsigned char *coverage, bool *coverage_drawn) {
    *coverage_drawn = false;
    if (threads > most_band_buffers)
        threads = most_band_buffers;
    int factor = supersample_factor(width);
    const int band_rows = choose_band_rows(width, height, bytes_per_pixel, factor, threads);
    const int bands = band_count(height, band_rows);
    unsigned char *buffers[most_band_buffers];
    const int buffer_count =
        allocate_band_buffers(width, band_rows, bytes_per_pixel, threads < bands ? threads : bands, &factor, buffers);
    const int scale = factor > 0 ? factor : 1;
    // Reduced bands overwrite every output byte; drawn straight into the
    // output, the untouched pixels must be the fill's white.
    if (factor == 0) {
        memset(output, 0xFF, (size_t)width * (size_t)height * (size_t)bytes_per_pixel);
        if (coverage)
            memset(coverage, 0xFF, (size_t)width * (size_t)height * (size_t)bytes_per_pixel);
    }

    const int source_count = object_count - 1;
    BandSource *sources = (BandSource *)plugin_allocate_zeroed((size_t)source_count, sizeof(BandSource));
    HostLists held = {(HostList **)plugin_allocate_zeroed((size_t)source_count * 3, sizeof(HostList *)), 0};
    if (!sources || !held.lists) {
        release(sources, 0, buffers, buffer_count, &held);
        display_message("Could not allocate image data.");
        return -3;
    }

    BandPlan plan;
    plan.output = ImageBuffer{output, width, height, bytes_per_pixel};
    plan.factor = factor;
    plan.band_rows = band_rows;
    plan.edge_margin = (float)scale * 0.5f;
    plan.sources = sources;
    plan.source_count = 0;
    plan.band_buffers = buffers;
    plan.buffer_count = buffer_count;
    plan.coverage = ImageBuffer{};
    // The coverage pass is an extra: without room for a black texture the
    // bake goes on without it.
    bool black_textures = coverage != NULL;

    // Everything that can stop the run happens here, source by source,
    // before any band is drawn.
    for (int i = 0; i < source_count; ++i) {
        HostObject *source = (HostObject *)list_get_item(selection, i);
        HostList *bake_surfaces = NULL;
        ImageBuffer texture = {};
        const int status = prepare_bake_surfaces(source, destination, scale * width, scale * height, bytes_per_pixel,
                                                 &bake_surfaces, &texture, &held.lists[held.count]);
        if (status != 0) {
            release(sources, plan.source_count, buffers, buffer_count, &held);
            return status;
        }
        held.count += 2;
        held.lists[held.count++] = bake_surfaces;
        display_message("Rendering...");
        set_progress_bar_tick(list_count(bake_surfaces), 0);
        if (gather_band_source(bake_surfaces, &plan, &sources[i]) != 0) {
            release(sources, plan.source_count, buffers, buffer_count, &held);
            display_message("Could not allocate image data.");
            return -3;
        }
        sources[i].texture = texture;
        plan.source_count = i + 1;
        if (black_textures && make_black_texture(&texture, &sources[i].black) != 0)
            black_textures = false;
        if (i + 1 < source_count)
            set_progress_bar(0);
    }

    if (black_textures)
        plan.coverage = ImageBuffer{coverage, width, height, bytes_per_pixel};
    draw_bands(&plan, threads, release_host_lists, &held);
    *coverage_drawn = black_textures;
    set_progress_bar(0);
    release(sources, plan.source_count, buffers, buffer_count, &held);

    // The reduction ran inside the bands; its message keeps the order the
    // single-buffer bake shows.
    if (factor > 0) {
        display_message("Resampling...");
        set_progress_bar_tick(height, height);
        set_progress_bar(0);
    }
    return 0;
}
