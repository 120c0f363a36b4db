#include "host/allocation_limit.h"

#include <atomic>

extern "C" void *__real_malloc(std::size_t size);

namespace {
std::atomic<std::size_t> allocation_limit{0};
std::atomic<host::AllocationFilter> allocation_filter{nullptr};
}

namespace host {

void set_allocation_limit(std::size_t limit) { allocation_limit = limit; }

void set_allocation_filter(AllocationFilter filter) { allocation_filter = filter; }

} // namespace host

extern "C" void *__wrap_malloc(std::size_t size) {
    std::size_t limit = allocation_limit.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit)
        return nullptr;
    host::AllocationFilter filter = allocation_filter.load(std::memory_order_relaxed);
    if (filter && filter(size))
        return nullptr;
    return __real_malloc(size);
}
