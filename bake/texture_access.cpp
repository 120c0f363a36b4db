#include "bake/bake.h"
// placeholder
bool texture_has_alpha(HostObject *) { return false; }
int get_texture_pixels(HostObject *, unsigned char **, int *, int *, int *) { return -1; }
