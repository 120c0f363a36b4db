#include "image/image.h"
// placeholder
void downsample_image(const unsigned char *, unsigned char *, int, int, int, int, int, int) {}
