/*
 * Sends both allocating functions through one replaceable pointer, null standing for malloc.
 */
#include "plugin/plugin_allocation.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static plugin_allocator current_allocator = NULL;

void *plugin_allocate(size_t bytes) { return current_allocator ? current_allocator(bytes) : malloc(bytes); }

void *plugin_allocate_zeroed(size_t count, size_t size) {
    // Tests by division because a wrapped product would ask for too small a block; size 0 is
    // excluded first to avoid dividing by it.
    if (size != 0 && count > SIZE_MAX / size)
        return NULL;
    void *block = plugin_allocate(count * size);
    if (block)
        memset(block, 0, count * size);
    return block;
}

void plugin_release(void *block) { free(block); }

void plugin_set_allocator(plugin_allocator allocate) { current_allocator = allocate; }
