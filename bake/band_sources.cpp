// A source's triangles collected from the host and binned by band.
#include "bake/banded_bake.h"
#include "plugin/plugin_allocation.h"
#include "raster/raster.h"

#include <stdlib.h>

int band_count(int output_height, int band_rows) { return (output_height + band_rows - 1) / band_rows; }

void free_band_source(BandSource *source) {
    plugin_release(source->black.pixels);
    source->black = ImageBuffer{};
    plugin_release(source->triangles);
    plugin_release(source->band_first);
    plugin_release(source->band_triangles);
    source->triangles = NULL;
    source->band_first = NULL;
    source->band_triangles = NULL;
    source->triangle_count = 0;
}

int make_black_texture(const ImageBuffer *texture, ImageBuffer *black) {
    *black = ImageBuffer{};
    const int bytes = texture->bytes_per_pixel;
    if (bytes != 2 && bytes != 4) {
        black->pixels = (unsigned char *)plugin_allocate_zeroed(4, 1);
        if (!black->pixels)
            return -1;
        *black = ImageBuffer{black->pixels, 1, 1, bytes};
        return 0;
    }
    const size_t count = (size_t)texture->width * (size_t)texture->height;
    black->pixels = (unsigned char *)plugin_allocate_zeroed(count > 0 ? count : 1, (size_t)bytes);
    if (!black->pixels)
        return -1;
    *black = ImageBuffer{black->pixels, texture->width, texture->height, bytes};
    // Alpha is the pixel's last byte; the colours before it stay 0.
    for (size_t i = 0; i < count; ++i)
        black->pixels[i * (size_t)bytes + (size_t)bytes - 1] = texture->pixels[i * (size_t)bytes + (size_t)bytes - 1];
    return 0;
}

// The three corners of a host triangle, or false when one is missing (the
// render pass skips such triangles too).
static bool read_corners(const HostSurface *triangle, BandTriangle *out) {
    for (int i = 0; i < 3; ++i) {
        const SurfaceVertex *corner = static_cast<const SurfaceVertex *>(list_get_item(triangle->vertlist, i));
        if (!corner || !corner->vertex)
            return false;
        out->x[i] = corner->vertex->x;
        out->y[i] = corner->vertex->y;
        out->tx[i] = corner->tx;
        out->ty[i] = corner->ty;
    }
    return true;
}

// Every complete triangle in list order; count 0 fills nothing but counts.
static int collect_triangles(HostList *bake_surfaces, BandTriangle *triangles, int capacity) {
    int count = 0;
    for (HostList *node = bake_surfaces; node; node = node->next) {
        HostSurface *surface = static_cast<HostSurface *>(node->item);
        HostList *list = surface ? surface_get_triangulations(surface) : nullptr;
        for (HostList *t = list; t; t = t->next) {
            const HostSurface *triangle = static_cast<const HostSurface *>(t->item);
            BandTriangle corners;
            if (!triangle || !read_corners(triangle, &corners))
                continue;
            if (count < capacity)
                triangles[count] = corners;
            ++count;
        }
    }
    return count;
}

// The bands [*first, *last] a triangle's rows can reach; false for none.
static bool triangle_bands(const BandTriangle *triangle, const BandPlan *plan, int bands, int *first, int *last) {
    HostVertex vertices[3];
    SurfaceVertex corners[3];
    for (int i = 0; i < 3; ++i) {
        vertices[i] = HostVertex{triangle->x[i], triangle->y[i], 0.0f};
        corners[i] = SurfaceVertex{&vertices[i], triangle->tx[i], triangle->ty[i], {0, 0, 0}};
    }
    const int scale = plan->factor > 0 ? plan->factor : 1;
    const int render_height = plan->output.height * scale;
    // The margin pass reaches furthest; the exact pass stays inside its rows.
    const float margin = plan->edge_margin;
    int first_row = 0, end_row = 0;
    if (!triangle_row_range(corners, margin, render_height, &first_row, &end_row))
        return false;
    const int band_render_rows = plan->band_rows * scale;
    *first = first_row / band_render_rows;
    *last = (end_row - 1) / band_render_rows;
    if (*last >= bands)
        *last = bands - 1;
    return *first <= *last;
}

int bin_band_triangles(BandSource *source, const BandPlan *plan) {
    const int bands = band_count(plan->output.height, plan->band_rows);
    plugin_release(source->band_first);
    plugin_release(source->band_triangles);
    source->band_triangles = NULL;
    source->band_first = (unsigned *)plugin_allocate_zeroed((size_t)bands + 1, sizeof(unsigned));
    if (!source->band_first)
        return -1;
    // Counting sort by band: the counts, their running sums, then the
    // indices in triangle order, so each band keeps the drawing order.
    size_t entries = 0;
    for (int t = 0; t < source->triangle_count; ++t) {
        int first = 0, last = -1;
        if (!triangle_bands(&source->triangles[t], plan, bands, &first, &last))
            continue;
        for (int b = first; b <= last; ++b)
            ++source->band_first[b + 1];
        entries += (size_t)(last - first + 1);
    }
    for (int b = 0; b < bands; ++b)
        source->band_first[b + 1] += source->band_first[b];
    source->band_triangles = (unsigned *)plugin_allocate((entries > 0 ? entries : 1) * sizeof(unsigned));
    unsigned *next = (unsigned *)plugin_allocate((size_t)bands * sizeof(unsigned));
    if (!source->band_triangles || !next) {
        plugin_release(next);
        return -1;
    }
    for (int b = 0; b < bands; ++b)
        next[b] = source->band_first[b];
    for (int t = 0; t < source->triangle_count; ++t) {
        int first = 0, last = -1;
        if (!triangle_bands(&source->triangles[t], plan, bands, &first, &last))
            continue;
        for (int b = first; b <= last; ++b)
            source->band_triangles[next[b]++] = (unsigned)t;
    }
    plugin_release(next);
    return 0;
}

int gather_band_source(HostList *bake_surfaces, const BandPlan *plan, BandSource *source) {
    source->triangles = NULL;
    source->band_first = NULL;
    source->band_triangles = NULL;
    source->triangle_count = 0;
    // The host hands out the same triangulation each time, so one walk
    // counts and a second one copies.
    const int count = collect_triangles(bake_surfaces, NULL, 0);
    source->triangles = (BandTriangle *)plugin_allocate((size_t)(count > 0 ? count : 1) * sizeof(BandTriangle));
    if (!source->triangles)
        return -1;
    source->triangle_count = collect_triangles(bake_surfaces, source->triangles, count);
    if (source->triangle_count > count)
        source->triangle_count = count;
    if (bin_band_triangles(source, plan) != 0) {
        free_band_source(source);
        return -1;
    }
    return 0;
}
