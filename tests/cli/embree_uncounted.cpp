// Embree's calls that allocate, for the allocation fault loop: each runs the
// library's own function inside a host::UncountedScope. Embree does not
// survive an allocation failing inside it (its hierarchy builder then asserts
// on, or frees, what the failure left half made, and the process's one
// device stays broken), nor do the TBB threads it builds on; failing those
// would test the library, not this program. Everything the program does
// around them is still counted and failed in turn.
//
// A program that links this file calls these definitions in place of the
// library's, which they find with dlsym(RTLD_NEXT).
#include "host/allocation_limit.h"

#include <embree3/rtcore.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename Function>
Function library_function(const char *name) {
    void *found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "embree_uncounted: Embree has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

#define OVELLINE_UNCOUNTED(result, name, parameters, arguments)                                                        \
    RTC_API result name parameters {                                                                                   \
        static const auto library = library_function<result(*) parameters>(#name);                                     \
        const host::UncountedScope uncounted;                                                                          \
        return library arguments;                                                                                      \
    }

} // namespace

extern "C" {
OVELLINE_UNCOUNTED(RTCDevice, rtcNewDevice, (const char *config), (config))
OVELLINE_UNCOUNTED(RTCScene, rtcNewScene, (RTCDevice device), (device))
OVELLINE_UNCOUNTED(void, rtcReleaseScene, (RTCScene scene), (scene))
OVELLINE_UNCOUNTED(unsigned int, rtcAttachGeometry, (RTCScene scene, RTCGeometry geometry), (scene, geometry))
OVELLINE_UNCOUNTED(void, rtcCommitScene, (RTCScene scene), (scene))
OVELLINE_UNCOUNTED(RTCGeometry, rtcNewGeometry, (RTCDevice device, enum RTCGeometryType type), (device, type))
OVELLINE_UNCOUNTED(void, rtcReleaseGeometry, (RTCGeometry geometry), (geometry))
OVELLINE_UNCOUNTED(void, rtcCommitGeometry, (RTCGeometry geometry), (geometry))
OVELLINE_UNCOUNTED(void *, rtcSetNewGeometryBuffer,
                   (RTCGeometry geometry, enum RTCBufferType type, unsigned int slot, enum RTCFormat format,
                    size_t byteStride, size_t itemCount),
                   (geometry, type, slot, format, byteStride, itemCount))
}
