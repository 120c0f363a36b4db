// Pairing the surfaces of two versions of one mesh and building bake surfaces.
#ifndef OVELLINE_CORRESPONDENCE_H
#define OVELLINE_CORRESPONDENCE_H

#include "plugin/host_interface.h"
#include "plugin/image_buffer.h"

// Bakes source's texture onto destination's layout in the render target
// (pixels, width, height, bytes_per_pixel; the caller's). Draws with
// edge_margin, copies (blend false) or blends by alpha (blend true).
// 0 on success; -1 when bytes_per_pixel is neither 3 nor 4; -2 when the
// source texture cannot be fetched. Changes neither object.
int bake_object(HostObject *source, HostObject *destination, unsigned char *pixels, int width, int height,
                int bytes_per_pixel, float edge_margin, bool blend);

// bake_object up to the drawing: the same checks, messages and progress, then
// *bake_surfaces (for a width x height target; the caller releases them with
// ac_surfacelist_free) and *texture (the source's image, read in place).
// With working_lists (two entries), the destination's and the source's
// working copies are handed back for the caller to release, so that it can
// do so while other work runs; null releases them here, as bake_object does.
// Statuses as bake_object; on failure *bake_surfaces is null and nothing is
// handed back.
int prepare_bake_surfaces(HostObject *source, HostObject *destination, int width, int height, int bytes_per_pixel,
                          HostList **bake_surfaces, ImageBuffer *texture, HostList **working_lists);

// Centre of the object's axis-aligned bounding box; (0, 0, 0) without vertices.
HostVertex object_centre(HostObject *object);

// list_sort ordering of two HostSurface records: corner count, corner
// positions (y, x, z), the surface's floats, then the corner records.
// Exact float comparison. Returns -1, 0 or 1.
int compare_surfaces(const void *a, const void *b);

// Working copy of a surface list: fresh surface records, fresh corner lists
// and one vertex copy per corner, all made through the host. Null for an
// empty list. Release with ac_surfacelist_free.
HostList *clone_surface_list(HostList *surfaces);

// Moves every corner's vertex copy to centre-relative coordinates snapped to
// the 0.0001 grid, halves going up.
void snap_surface_list(HostList *surfaces, HostVertex centre);

// Pairs the sorted lists by position and returns the bake surfaces, in
// reverse destination order, with corners at (width * tx, height * ty, 0) of
// the destination and the source's texture coordinates after repeat and
// offset. The list is the host's; release it with ac_surfacelist_free.
HostList *build_bake_surfaces(HostList *destination, HostList *source, int width, int height, float repeat_x,
                              float repeat_y, float offset_x, float offset_y);

#endif
