// The workers' loop: each takes the next band, fills it white, draws every
// source's passes clipped to it and reduces it into its output rows.
#include "bake/banded_bake.h"
#include "image/image.h"
#include "plugin/worker_threads.h"
#include "raster/raster.h"

#include <atomic>
#include <string.h>

struct BandWork {
    const BandPlan *plan;
    int bands;
    std::atomic<int> next_band;
    std::atomic<int> bands_done;
};

// One pass of one source over the band's triangles, in their order, reading
// texture.
static void draw_source_pass(const BandSource *source, const ImageBuffer *texture, int band, const TargetRows *rows,
                             float margin, bool blend) {
    for (unsigned i = source->band_first[band]; i < source->band_first[band + 1]; ++i) {
        const BandTriangle *triangle = &source->triangles[source->band_triangles[i]];
        HostVertex vertices[3];
        SurfaceVertex corners[3];
        for (int c = 0; c < 3; ++c) {
            vertices[c] = HostVertex{triangle->x[c], triangle->y[c], 0.0f};
            corners[c] = SurfaceVertex{&vertices[c], triangle->tx[c], triangle->ty[c], {0, 0, 0}};
        }
        draw_triangle_in_rows(corners, texture, rows, margin, blend);
    }
}

// Fills the band white (in its buffer, or straight in target's rows, which
// are white already), draws every source into it, reading each one's black
// texture when black is true, and reduces it into target's rows. The
// per-pixel order of writes is the single-buffer bake's: source after
// source, each one's margin pass before its exact pass.
static void draw_band_into(const BandPlan *plan, int band, unsigned char *buffer, const ImageBuffer *target,
                           bool black) {
    const int first_output_row = band * plan->band_rows;
    int output_rows = target->height - first_output_row;
    if (output_rows > plan->band_rows)
        output_rows = plan->band_rows;
    const size_t output_row_bytes = (size_t)target->width * (size_t)target->bytes_per_pixel;
    unsigned char *output_rows_start = target->pixels + (size_t)first_output_row * output_row_bytes;

    TargetRows rows;
    const int scale = plan->factor > 0 ? plan->factor : 1;
    rows.width = target->width * scale;
    rows.height = target->height * scale;
    rows.bytes_per_pixel = target->bytes_per_pixel;
    rows.first_row = first_output_row * scale;
    rows.end_row = (first_output_row + output_rows) * scale;
    if (plan->factor > 0) {
        rows.pixels = buffer;
        memset(buffer, 0xFF,
               (size_t)rows.width * (size_t)rows.bytes_per_pixel * (size_t)(rows.end_row - rows.first_row));
    } else {
        rows.pixels = output_rows_start;
    }

    for (int s = 0; s < plan->source_count; ++s) {
        const BandSource *source = &plan->sources[s];
        const ImageBuffer *texture = black ? &source->black : &source->texture;
        const bool blend = s > 0;
        // NaN and non-positive margins fail this test and leave one pass only.
        if (plan->edge_margin > 0.0f) {
            draw_source_pass(source, texture, band, &rows, plan->edge_margin, blend);
            draw_source_pass(source, texture, band, &rows, 0.0f, blend);
        } else {
            draw_source_pass(source, texture, band, &rows, plan->edge_margin, blend);
        }
    }

    if (plan->factor > 0)
        reduce_block_rows(buffer, rows.width, rows.end_row - rows.first_row, rows.bytes_per_pixel, output_rows_start,
                          target->width, output_rows, target->bytes_per_pixel);
}

// The band's output rows, then, asked for, its coverage rows with the same
// buffer.
static void draw_band(const BandPlan *plan, int band, unsigned char *buffer) {
    draw_band_into(plan, band, buffer, &plan->output, false);
    if (plan->coverage.pixels)
        draw_band_into(plan, band, buffer, &plan->coverage, true);
}

static void run_bands(void *context, int worker) {
    BandWork *work = static_cast<BandWork *>(context);
    unsigned char *buffer = work->plan->factor > 0 ? work->plan->band_buffers[worker] : NULL;
    for (;;) {
        const int band = work->next_band.fetch_add(1, std::memory_order_relaxed);
        if (band >= work->bands)
            return;
        draw_band(work->plan, band, buffer);
        work->bands_done.fetch_add(1, std::memory_order_release);
    }
}

void draw_bands(const BandPlan *plan, int threads, void (*meanwhile)(void *), void *context) {
    BandWork work;
    work.plan = plan;
    work.bands = band_count(plan->output.height, plan->band_rows);
    work.next_band.store(0);
    work.bands_done.store(0);

    int workers = threads < work.bands ? threads : work.bands;
    if (plan->factor > 0 && workers > plan->buffer_count)
        workers = plan->buffer_count;
    if (workers < 1)
        workers = 1;

    int started = 0;
    WorkerGroup *group = start_workers(workers, run_bands, &work, &started);
    if (!group) {
        if (meanwhile)
            meanwhile(context);
        run_bands(&work, 0);
    } else {
        if (meanwhile)
            meanwhile(context);
        // The host is told only from here, its own thread, while the
        // workers draw.
        int shown = -1;
        bool finished = false;
        while (!finished) {
            finished = wait_for_workers(group, 20);
            const int percent = (int)((double)work.bands_done.load(std::memory_order_acquire) / work.bands * 100.0);
            if (percent != shown) {
                set_progress_bar(percent);
                shown = percent;
            }
        }
        join_workers(group);
        if (shown == 100)
            return;
    }
    set_progress_bar(100);
}
