// Pairing the sorted surfaces of two meshes into bake surfaces.
#include "correspondence/correspondence.h"
#include "plugin/geometry_rules.h"
#include "plugin/texture_rules.h"

#include <float.h>
#include <math.h>

static SurfaceVertex *corner_at(HostList *node) { return node ? static_cast<SurfaceVertex *>(node->item) : nullptr; }

// Reads both sorted working lists (unchanged) and pairs them by position.
// Returns a new host list, in reverse destination order, of one new surface
// per destination surface: the destination's flags and floats, corners at
// (width * tx, height * ty, 0) of the destination corners and carrying the
// partner corner's tx * repeat + offset (or 0, 0 without one). Host failures
// drop the corner. The caller releases the list with ac_surfacelist_free.
HostList *build_bake_surfaces(HostList *destination, HostList *source, int width, int height, float repeat_x,
                              float repeat_y, float offset_x, float offset_y) {
    const float render_width = static_cast<float>(width);
    const float render_height = static_cast<float>(height);
    HostList *bake_surfaces = nullptr;
    HostList *source_cursor = source;

    for (HostList *node = destination; node; node = node->next) {
        HostSurface *surface = static_cast<HostSurface *>(node->item);
        HostSurface *partner = source_cursor ? static_cast<HostSurface *>(source_cursor->item) : nullptr;
        if (source_cursor)
            source_cursor = source_cursor->next;
        if (!surface)
            continue;

        HostSurface *bake = new_surface();
        if (!bake)
            continue;
        bake->flags = surface->flags;
        bake->normal[0] = surface->normal[0];
        bake->normal[1] = surface->normal[1];
        bake->normal[2] = surface->normal[2];

        // Both corner lists are walked in step, node by node: the same corners
        // as index lookups, in linear time.
        HostList *corner_node = surface->vertlist;
        HostList *partner_node = partner ? partner->vertlist : nullptr;
        for (int i = 0; i < surface->numvert && corner_node;
             ++i, corner_node = corner_node->next, partner_node = partner_node ? partner_node->next : nullptr) {
            const SurfaceVertex *corner = corner_at(corner_node);
            if (!corner)
                continue;
            const SurfaceVertex *partner_corner = corner_at(partner_node);

            HostVertex *vertex = new_vertex_set(narrow_to_float(static_cast<double>(render_width) * corner->tx),
                                                narrow_to_float(static_cast<double>(render_height) * corner->ty), 0.0f);
            if (!vertex)
                continue;
            float tx = 0.0f;
            float ty = 0.0f;
            if (partner_corner) {
                tx = repeat_and_offset(partner_corner->tx, repeat_x, offset_x);
                ty = repeat_and_offset(partner_corner->ty, repeat_y, offset_y);
            }
            SurfaceVertex *added = surface_add_vertex(bake, vertex, tx, ty);
            if (added) {
                added->normal[0] = corner->normal[0];
                added->normal[1] = corner->normal[1];
                added->normal[2] = corner->normal[2];
            }
        }

        HostList *head = list_add_item_head(&bake_surfaces, bake);
        if (head)
            bake_surfaces = head;
    }
    return bake_surfaces;
}
