// The bake command and the access to an object's texture image.
#ifndef OVELLINE_BAKE_H
#define OVELLINE_BAKE_H

#include "plugin/host_interface.h"
#include "plugin/render_scale.h"

// The command handler: bakes every selected object but the last onto the last
// one, writes the Targa file the user names and applies it as the last
// object's texture. Reports everything through the host.
void bake_selected(void);

// True when the object's texture image has 4 or more bytes per pixel; false
// on any failure of the lookup. Shows nothing. object may be null.
bool texture_has_alpha(HostObject *object);

// Fills pixels, width, height and bytes_per_pixel with the object's texture
// image, read in place (no copy). 0 on success; -1 null object or no texture,
// -2 no image, -3 no pixel data, each after showing its own message.
// Untouched out-parameters on failure, as described above.
int get_texture_pixels(HostObject *object, unsigned char **pixels, int *width, int *height, int *bytes_per_pixel);

#endif
