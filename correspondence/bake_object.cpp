// One source object's texture carried onto the destination's texture layout.
#include "correspondence/correspondence.h"

#include "bake/bake.h"
#include "plugin/geometry_rules.h"
#include "plugin/image_buffer.h"
#include "raster/raster.h"

// Reads the object's vertex list. Returns the centre of its axis-aligned
// bounding box, (max - min) * 0.5 + min per axis in double stored as float;
// (0, 0, 0) without vertices.
HostVertex object_centre(HostObject *object) {
    HostVertex centre = {0.0f, 0.0f, 0.0f};
    HostList *vertices = ac_object_get_vertexlist(object);
    if (!vertices)
        return centre;

    // An entry without a vertex first starts the box at (0, 0, 0).
    const HostVertex *first = static_cast<const HostVertex *>(vertices->item);
    BoundingBox box = first ? bounding_box_at(first->x, first->y, first->z) : bounding_box_at(0.0f, 0.0f, 0.0f);
    for (HostList *node = vertices->next; node; node = node->next) {
        const HostVertex *vertex = static_cast<const HostVertex *>(node->item);
        if (vertex)
            bounding_box_add(&box, vertex->x, vertex->y, vertex->z);
    }
    float middle[3];
    bounding_box_centre(&box, middle);
    centre.x = middle[0];
    centre.y = middle[1];
    centre.z = middle[2];
    return centre;
}

// Reads both objects and the source's texture (never changes them). On
// failure every working list it made through the host is released; on
// success the bake surfaces are the caller's, and so are the two working
// lists when working_lists is given (else they are released here). 0, -1 or
// -2 as bake_object.
int prepare_bake_surfaces(HostObject *source, HostObject *destination, int width, int height, int bytes_per_pixel,
                          HostList **bake_surfaces, ImageBuffer *texture, HostList **working_lists) {
    *bake_surfaces = nullptr;
    if (bytes_per_pixel != 3 && bytes_per_pixel != 4) {
        display_message("Color mode not supported.");
        return -1;
    }
    display_message("Examining geometry...");
    set_progress_bar_tick(10, 0);

    HostVertex destination_centre = object_centre(destination);
    set_progress_bar_tick(10, 1);
    HostVertex source_centre = object_centre(source);
    set_progress_bar_tick(10, 2);

    HostList *destination_list = clone_surface_list(ac_object_get_surfacelist(destination));
    set_progress_bar_tick(10, 3);
    HostList *source_list = clone_surface_list(ac_object_get_surfacelist(source));
    set_progress_bar_tick(10, 4);

    snap_surface_list(destination_list, destination_centre);
    set_progress_bar_tick(10, 5);
    snap_surface_list(source_list, source_centre);
    set_progress_bar_tick(10, 6);

    list_sort(destination_list, compare_surfaces);
    set_progress_bar_tick(10, 7);
    list_sort(source_list, compare_surfaces);
    set_progress_bar_tick(10, 8);

    unsigned char *source_pixels = nullptr;
    int source_width = 0;
    int source_height = 0;
    int source_bytes_per_pixel = 0;
    if (get_texture_pixels(source, &source_pixels, &source_width, &source_height, &source_bytes_per_pixel) != 0) {
        ac_surfacelist_free(&destination_list);
        ac_surfacelist_free(&source_list);
        return -2;
    }
    *texture = ImageBuffer{source_pixels, source_width, source_height, source_bytes_per_pixel};

    float repeat_x = ac_object_get_texture_repeat_x(source);
    float repeat_y = ac_object_get_texture_repeat_y(source);
    float offset_x = ac_object_get_texture_offset_x(source);
    float offset_y = ac_object_get_texture_offset_y(source);
    set_progress_bar_tick(10, 9);

    *bake_surfaces =
        build_bake_surfaces(destination_list, source_list, width, height, repeat_x, repeat_y, offset_x, offset_y);
    set_progress_bar_tick(10, 10);

    if (working_lists) {
        working_lists[0] = destination_list;
        working_lists[1] = source_list;
        return 0;
    }
    ac_surfacelist_free(&destination_list);
    ac_surfacelist_free(&source_list);
    return 0;
}

// Writes the render target (pixels, width, height, bytes_per_pixel; the
// caller's) from what prepare_bake_surfaces made, which it releases.
int bake_object(HostObject *source, HostObject *destination, unsigned char *pixels, int width, int height,
                int bytes_per_pixel, float edge_margin, bool blend) {
    HostList *bake_surfaces = nullptr;
    ImageBuffer source_image = {};
    const int status = prepare_bake_surfaces(source, destination, width, height, bytes_per_pixel, &bake_surfaces,
                                             &source_image, nullptr);
    if (status != 0)
        return status;
    ImageBuffer target = {pixels, width, height, bytes_per_pixel};
    return render_bake_surfaces(bake_surfaces, &source_image, &target, edge_margin, blend);
}
