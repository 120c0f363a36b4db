#include "plugin/plugin_allocation.h"

#include <stdlib.h>

static plugin_allocator current_allocator = NULL;

void *plugin_allocate(size_t bytes)
{
    return current_allocator ? current_allocator(bytes) : malloc(bytes);
}

void plugin_release(void *block) { free(block); }

void plugin_set_allocator(plugin_allocator allocate) { current_allocator = allocate; }
