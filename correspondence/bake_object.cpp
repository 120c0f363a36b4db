#include "correspondence/correspondence.h"
// placeholder
int bake_object(HostObject *, HostObject *, unsigned char *, int, int, int, float, bool) { return -1; }
HostVertex object_centre(HostObject *) { return HostVertex{0, 0, 0}; }
