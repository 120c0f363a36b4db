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

    HostVertex minimum = {0.0f, 0.0f, 0.0f};
    const HostVertex *first = static_cast<const HostVertex *>(vertices->item);
    if (first)
        minimum = *first;
    HostVertex maximum = minimum;

    for (HostList *node = vertices->next; node; node = node->next) {
        const HostVertex *vertex = static_cast<const HostVertex *>(node->item);
        if (!vertex)
            continue;
        if (vertex->x > maximum.x)
            maximum.x = vertex->x;
        if (vertex->x < minimum.x)
            minimum.x = vertex->x;
        if (vertex->y > maximum.y)
            maximum.y = vertex->y;
        if (vertex->y < minimum.y)
            minimum.y = vertex->y;
        if (vertex->z > maximum.z)
            maximum.z = vertex->z;
        if (vertex->z < minimum.z)
            minimum.z = vertex->z;
    }
    centre.x = box_centre(minimum.x, maximum.x);
    centre.y = box_centre(minimum.y, maximum.y);
    centre.z = box_centre(minimum.z, maximum.z);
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
