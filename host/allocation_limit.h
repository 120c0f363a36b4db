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

} // namespace host
