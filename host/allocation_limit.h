// Test support: make the plug-in's allocations, and in counting mode any
// allocation at all, fail on purpose.
//
// limited_allocate is an allocator for plugin_set_allocator: it applies the
// limit, the filter and the count before it calls malloc. Programs that link
// this also get a replaced global operator new and delete, which the count
// applies to as well, so that host, file and command code fail in turn. No
// linker tricks: the same works with any toolchain.
#pragma once

#include <cstddef>

namespace host {

// The plug-in's allocator in tests (see plugin/plugin_allocation.h).
void *limited_allocate(std::size_t size);

// limited_allocate of more than limit bytes returns null from now on; 0 lifts
// the limit.
void set_allocation_limit(std::size_t limit);

// Asked before every limited_allocate (after the limit); returning true makes
// that allocation return null. Lets a test refuse one allocation of a size
// that another one of the same size is granted, or record the sizes
// requested. The filter runs inside the allocator, so it must not allocate.
// nullptr removes it.
using AllocationFilter = bool (*)(std::size_t size);
void set_allocation_filter(AllocationFilter filter);

// Counting mode: from now on allocations are numbered 1, 2, ... (those of
// limited_allocate and of operator new alike) and number fail_at fails (null,
// or std::bad_alloc from new), once; the ones after it are granted. 0 stops
// the counting.
void count_allocations(std::size_t fail_at);
// Allocations numbered since count_allocations.
std::size_t allocations_counted();

// While one lives, on any thread, operator new neither counts nor fails: for
// calls into a library that does not survive a failure inside it, whose
// threads' allocations cannot be told from the program's own.
struct UncountedScope {
    UncountedScope();
    ~UncountedScope();
    UncountedScope(const UncountedScope &) = delete;
    UncountedScope &operator=(const UncountedScope &) = delete;
};

} // namespace host
