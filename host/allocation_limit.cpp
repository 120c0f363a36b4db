/*
 * Puts two allocation paths over malloc and lets a test make either of them fail. limited_allocate
 * passes a request through the limit, the filter and then the count, while the replaced operator
 * new consults only the count, and only when no UncountedScope lives. Both paths draw their
 * numbers from one shared counter, held like the other settings in atomics because threads may
 * allocate at once.
 */
#include "host/allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocation_limit{0};
std::atomic<host::AllocationFilter> allocation_filter{nullptr};
std::atomic<std::size_t> fail_at{0};
std::atomic<std::size_t> counted{0};
std::atomic<int> uncounted_depth{0};

// True when the allocation now being made is the one counting mode fails.
bool counted_failure() {
    if (fail_at.load(std::memory_order_relaxed) == 0)
        return false;
    // fetch_add returns the old value: with fail_at 3 the calls compare 1, 2 and 3, the third
    // fails, and the counter then moves past the match.
    return counted.fetch_add(1, std::memory_order_relaxed) + 1 == fail_at.load(std::memory_order_relaxed);
}

void *counted_new(std::size_t size) {
    // The depth is tested first, so an allocation inside an UncountedScope takes no number.
    if (uncounted_depth.load(std::memory_order_relaxed) == 0 && counted_failure())
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhaustion here.
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
} // namespace

namespace host {

void *limited_allocate(std::size_t size) {
    const std::size_t limit = allocation_limit.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit)
        return nullptr;
    const AllocationFilter filter = allocation_filter.load(std::memory_order_relaxed);
    if (filter && filter(size))
        return nullptr;
    // Comes last, so a request refused above takes no number.
    if (counted_failure())
        return nullptr;
    return std::malloc(size);
}

void set_allocation_limit(std::size_t limit) { allocation_limit = limit; }

void set_allocation_filter(AllocationFilter filter) { allocation_filter = filter; }

void count_allocations(std::size_t number) {
    // Passing 0 clears the count too, so read allocations_counted before stopping.
    counted = 0;
    fail_at = number;
}

std::size_t allocations_counted() { return counted; }

UncountedScope::UncountedScope() { ++uncounted_depth; }
UncountedScope::~UncountedScope() { --uncounted_depth; }

} // namespace host

// The program's global operator new and delete, so that counting mode
// reaches every C++ allocation.
void *operator new(std::size_t size) { return counted_new(size); }
void *operator new[](std::size_t size) { return counted_new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return counted_new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
