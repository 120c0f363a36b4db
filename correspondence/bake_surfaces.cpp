#include "correspondence/correspondence.h"
// placeholder
HostList *build_bake_surfaces(HostList *, HostList *, int, int, float, float, float, float) { return nullptr; }
