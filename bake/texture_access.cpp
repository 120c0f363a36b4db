#include "bake/bake.h"

// Both lookups walk object -> texture id -> image; only get_texture_pixels
// speaks to the user, since a missing alpha answer is not an error.

bool texture_has_alpha(HostObject *object) {
    if (!object || !ac_object_has_texture(object))
        return false;
    HostImage *image = texture_id_to_image(ac_object_get_texture_index(object));
    if (!image)
        return false;
    int width = 0, height = 0, depth = 0;
    ac_image_get_dim(image, &width, &height, &depth);
    return depth >= 4;
}

int get_texture_pixels(HostObject *object, unsigned char **pixels, int *width, int *height, int *bytes_per_pixel) {
    if (!object) {
        display_message("You must specify a valid object.");
        return -1;
    }
    if (!ac_object_has_texture(object)) {
        display_message("The object specified does not have a texture applied.");
        return -1;
    }
    HostImage *image = texture_id_to_image(ac_object_get_texture_index(object));
    if (!image) {
        display_message("Could not get image from object.");
        return -2;
    }
    // The host carries the pixel address as an integer property; it must be as
    // wide as a pointer or a 64-bit address would lose its upper half.
    intptr_t address = 0;
    if (!ac_entity_get_int_value(image, "data", &address)) {
        display_message("Could not get image data.");
        return -3;
    }
    *pixels = (unsigned char *)address;
    ac_image_get_dim(image, width, height, bytes_per_pixel);
    return 0;
}
