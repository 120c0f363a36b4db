// The host clones surfaces and corners by item size (list_clone_all), so the
// records must have the modeller's own layout. On the 32-bit Windows target
// that layout is fixed: HostSurface 20 bytes, SurfaceVertex 24.
#include "plugin/host_interface.h"

#include <stdint.h>

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostSurface) == 20, "HostSurface must be 20 bytes on the 32-bit target");
static_assert(sizeof(SurfaceVertex) == 24, "SurfaceVertex must be 24 bytes on the 32-bit target");
static_assert(sizeof(HostList) == 8, "HostList must be 8 bytes on the 32-bit target");
static_assert(sizeof(HostVertex) == 12, "HostVertex must be 12 bytes on the 32-bit target");
#endif
