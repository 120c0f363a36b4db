#include "correspondence/correspondence.h"
// placeholder
int compare_surfaces(const void *, const void *) { return 0; }
