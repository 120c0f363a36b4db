// Test support: make large heap allocations fail.
//
// Linked only into test programs built with -Wl,--wrap=malloc, so that every
// malloc of the code linked into them (the plug-in's included) goes through a
// check first. The plug-in itself still calls the standard malloc.
#pragma once

#include <cstddef>

namespace host {

// malloc of more than limit bytes returns null from now on; 0 lifts the limit.
void set_allocation_limit(std::size_t limit);

// Asked before every wrapped malloc (after the limit); returning true makes
// that malloc return null. Lets a test refuse one allocation of a size that
// another one of the same size is granted, or record the sizes requested.
// The filter runs inside malloc, so it must not allocate. nullptr removes it.
using AllocationFilter = bool (*)(std::size_t size);
void set_allocation_filter(AllocationFilter filter);

} // namespace host
