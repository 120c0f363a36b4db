#include "image/image.h"
// placeholder
int write_tga(const char *, const unsigned char *, int, int, int) { return -1; }
