// The plug-in's own heap: every block the plug-in allocates itself (its
// output image and render buffer) comes from plugin_allocate, so that a test
// can make any one of them fail, on every platform, without the linker's
// help. By default it is the standard heap.
#ifndef OVELLINE_PLUGIN_ALLOCATION_H
#define OVELLINE_PLUGIN_ALLOCATION_H

#include <stddef.h>

// Visible to a test build of the module that exports it (an export list of
// its own, or tests/windows/allocator_hook.def); the shipped module's export
// list keeps it hidden.
#if defined(_WIN32)
#define OVELLINE_TEST_HOOK
#else
#define OVELLINE_TEST_HOOK __attribute__((visibility("default")))
#endif

extern "C" {
// A block of bytes from the current allocator, or null when it refuses.
// Release it with plugin_release.
void *plugin_allocate(size_t bytes);
// count blocks of size bytes, every byte 0, or null when the product does
// not fit a size_t or the allocator refuses: calloc through plugin_allocate.
void *plugin_allocate_zeroed(size_t count, size_t size);
// Gives back a block from plugin_allocate (null is allowed).
void plugin_release(void *block);

// An allocator returns blocks that free() releases, or null.
typedef void *(*plugin_allocator)(size_t bytes);
// Makes plugin_allocate call allocate from now on; null restores malloc.
OVELLINE_TEST_HOOK void plugin_set_allocator(plugin_allocator allocate);
}

#endif
