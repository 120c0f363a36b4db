#include "bake/bake.h"
// placeholder
void bake_selected(void) {}
int supersample_factor(int) { return 4; }
