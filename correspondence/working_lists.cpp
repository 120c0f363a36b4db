#include "correspondence/correspondence.h"
// placeholder
HostList *clone_surface_list(HostList *) { return nullptr; }
void snap_surface_list(HostList *, HostVertex) {}
