// Working copies of a mesh's surfaces, and their centring and snapping.
#include "correspondence/correspondence.h"
#include "plugin/geometry_rules.h"

// Reads surfaces (the host's, unchanged). Returns a new list of fresh
// HostSurface copies, each with its own corner list and one vertex copy per
// corner below the corner count, all made through the host; null for an
// empty list. The caller releases it with ac_surfacelist_free.
HostList *clone_surface_list(HostList *surfaces) {
    // Item sizes come from the records themselves: on a 64-bit build they are
    // wider than on the host's own 32-bit build, and a short copy would cut
    // the trailing floats off.
    HostList *copy = list_clone_all(surfaces, static_cast<int>(sizeof(HostSurface)));
    for (HostList *node = copy; node; node = node->next) {
        HostSurface *surface = static_cast<HostSurface *>(node->item);
        if (!surface)
            continue;
        surface->vertlist = list_clone_all(surface->vertlist, static_cast<int>(sizeof(SurfaceVertex)));
        // Walking the nodes visits the same corners as indices 0..count-1
        // without the quadratic cost of looking each index up.
        HostList *corner_node = surface->vertlist;
        for (int i = 0; i < surface->numvert && corner_node; ++i, corner_node = corner_node->next) {
            SurfaceVertex *corner = static_cast<SurfaceVertex *>(corner_node->item);
            if (corner && corner->vertex)
                corner->vertex = vertex_clone(corner->vertex);
        }
    }
    return copy;
}

// Writes the vertex copies of a working list (each corner below the corner
// count owns its copy, so each is moved exactly once): centre-relative and
// snapped to the 0.0001 grid. Corners without a record or vertex are skipped.
void snap_surface_list(HostList *surfaces, HostVertex centre) {
    for (HostList *node = surfaces; node; node = node->next) {
        HostSurface *surface = static_cast<HostSurface *>(node->item);
        if (!surface)
            continue;
        HostList *corner_node = surface->vertlist;
        for (int i = 0; i < surface->numvert && corner_node; ++i, corner_node = corner_node->next) {
            SurfaceVertex *corner = static_cast<SurfaceVertex *>(corner_node->item);
            if (!corner || !corner->vertex)
                continue;
            HostVertex *vertex = corner->vertex;
            vertex->x = snap_coordinate(vertex->x, centre.x);
            vertex->y = snap_coordinate(vertex->y, centre.y);
            vertex->z = snap_coordinate(vertex->z, centre.z);
        }
    }
}
