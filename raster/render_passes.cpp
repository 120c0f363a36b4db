// The margin and exact passes over the bake surfaces.
#include "raster/raster.h"

// One pass over every bake surface: each host triangle's three corners are
// copied by value and drawn with margin; the bar shows base + done / count * 50.
static void render_pass(HostList *bake_surfaces, int count, const ImageBuffer *source, ImageBuffer *target,
                        float margin, bool blend, int base) {
    int done = 0;
    for (HostList *node = bake_surfaces; node; node = node->next) {
        HostSurface *surface = static_cast<HostSurface *>(node->item);
        HostList *triangles = surface ? surface_get_triangulations(surface) : nullptr;
        for (HostList *triangle_node = triangles; triangle_node; triangle_node = triangle_node->next) {
            HostSurface *triangle = static_cast<HostSurface *>(triangle_node->item);
            if (!triangle)
                continue;
            SurfaceVertex corners[3];
            bool complete = true;
            for (int i = 0; i < 3; ++i) {
                const SurfaceVertex *corner = static_cast<const SurfaceVertex *>(list_get_item(triangle->vertlist, i));
                if (!corner || !corner->vertex) {
                    complete = false;
                    break;
                }
                corners[i] = *corner;
            }
            if (complete)
                draw_triangle(corners, source, target, margin, blend);
        }
        ++done;
        // count is the list's length, so done never exceeds it; the guard only
        // keeps a disagreeing host from making us divide by zero.
        if (count > 0)
            set_progress_bar(base + static_cast<int>(static_cast<double>(done) / count * 50.0));
    }
}

// Reads source; writes target. Draws every bake surface in list order, first
// grown by edge_margin when it is greater than 0, then exactly. Owns and
// releases bake_surfaces; leaves the bar at 0. Returns 0.
int render_bake_surfaces(HostList *bake_surfaces, const ImageBuffer *source, ImageBuffer *target, float edge_margin,
                         bool blend) {
    display_message("Rendering...");
    const int count = list_count(bake_surfaces);
    set_progress_bar_tick(count, 0);

    // NaN and non-positive margins fail this test and leave one pass only.
    if (edge_margin > 0.0f) {
        render_pass(bake_surfaces, count, source, target, edge_margin, blend, 0);
        render_pass(bake_surfaces, count, source, target, 0.0f, blend, 50);
    } else {
        render_pass(bake_surfaces, count, source, target, edge_margin, blend, 50);
    }

    ac_surfacelist_free(&bake_surfaces);
    set_progress_bar(0);
    return 0;
}
