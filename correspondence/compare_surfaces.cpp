// The ordering that lines up the surfaces of two versions of one mesh.
#include "correspondence/correspondence.h"
#include "plugin/geometry_rules.h"

static int compare_positions(const SurfaceVertex *a, const SurfaceVertex *b) {
    // A corner without a record or vertex sorts before one that has it, so a
    // malformed surface still has a place in the order.
    if (!a || !a->vertex || !b || !b->vertex) {
        int has_a = a && a->vertex;
        int has_b = b && b->vertex;
        return (has_a > has_b) - (has_a < has_b);
    }
    int order = compare_floats(a->vertex->y, b->vertex->y);
    if (order == 0)
        order = compare_floats(a->vertex->x, b->vertex->x);
    if (order == 0)
        order = compare_floats(a->vertex->z, b->vertex->z);
    return order;
}

static const SurfaceVertex *corner_at(const HostList *node) {
    return node ? static_cast<const SurfaceVertex *>(node->item) : nullptr;
}

static int compare_corner_records(const SurfaceVertex *a, const SurfaceVertex *b) {
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    int order = compare_floats(a->tx, b->tx);
    if (order == 0)
        order = compare_floats(a->ty, b->ty);
    for (int k = 0; order == 0 && k < 3; ++k)
        order = compare_floats(a->normal[k], b->normal[k]);
    return order;
}

// Reads two HostSurface records (corner count, corner positions y/x/z, the
// surface's floats, the corner records' floats, in that order of keys) and
// changes nothing. Returns -1 when a goes first, 1 when b does, 0 when equal.
int compare_surfaces(const void *a, const void *b) {
    const HostSurface *sa = static_cast<const HostSurface *>(a);
    const HostSurface *sb = static_cast<const HostSurface *>(b);
    if (sa->numvert != sb->numvert)
        return sa->numvert < sb->numvert ? -1 : 1;
    int count = sa->numvert;

    // The corner lists are walked node by node rather than by index, which
    // would make long polygons quadratic; past the end of a list a corner
    // reads as missing, just as an index lookup would give null.
    const HostList *na = sa->vertlist;
    const HostList *nb = sb->vertlist;
    for (int i = 0; i < count; ++i) {
        int order = compare_positions(corner_at(na), corner_at(nb));
        if (order != 0)
            return order;
        na = na ? na->next : nullptr;
        nb = nb ? nb->next : nullptr;
    }
    for (int k = 0; k < 3; ++k) {
        int order = compare_floats(sa->normal[k], sb->normal[k]);
        if (order != 0)
            return order;
    }
    na = sa->vertlist;
    nb = sb->vertlist;
    for (int i = 0; i < count; ++i) {
        int order = compare_corner_records(corner_at(na), corner_at(nb));
        if (order != 0)
            return order;
        na = na ? na->next : nullptr;
        nb = nb ? nb->next : nullptr;
    }
    return 0;
}
