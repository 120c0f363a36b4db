/*
 * Cuts a count of items into contiguous ranges and runs them at once, the first on the caller's
 * thread. The range functions settle the number of parts and their bounds, then run_concurrently
 * starts, joins and rethrows. The threads share one task object, so it must bear concurrent calls.
 */
#include "host/concurrent_tasks.h"

#include <algorithm>

#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define OVELLINE_HAS_STD_THREAD 1
#include <exception>
#include <thread>
#include <vector>
#endif

namespace host {

void run_concurrently(std::size_t count, const std::function<void(std::size_t)> &task) {
#ifdef OVELLINE_HAS_STD_THREAD
    if (count > 1) {
        // A task's exception reaches the caller (the first in task order)
        // once every thread is joined, and a thread that cannot be started
        // runs its task here: an allocation that fails ends nothing abruptly.
        std::vector<std::exception_ptr> failures(count);
        auto guarded = [&task, &failures](std::size_t i) {
            try {
                task(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        // Task 0 is the caller's. With 4 tasks, if thread 2 cannot start, started stays 2 and the
        // caller runs 0, 2 and 3.
        std::size_t started = 1;
        try {
            threads.reserve(count - 1);
            for (; started < count; ++started)
                threads.emplace_back(guarded, started);
        } catch (...) {
        }
        guarded(0);
        for (std::size_t i = started; i < count; ++i)
            guarded(i);
        // Joined before failures is read, and because destroying a joinable thread ends the
        // program.
        for (std::thread &thread : threads)
            thread.join();
        for (const std::exception_ptr &failure : failures)
            if (failure)
                std::rethrow_exception(failure);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        task(i);
}

std::size_t range_count(std::size_t count, unsigned threads, std::size_t least) {
    std::size_t parts = threads;
#ifdef OVELLINE_HAS_STD_THREAD
    if (parts == 0)
        parts = std::max(1u, std::thread::hardware_concurrency());
#else
    parts = 1;
#endif
    // 10 items, 8 threads and least 4 give min(8, 10 / 4) = 2 ranges; 3 items give 0, raised to 1.
    return std::max<std::size_t>(1, std::min(parts, count / std::max<std::size_t>(least, 1)));
}

void run_in_numbered_ranges(std::size_t count, unsigned threads, std::size_t least,
                            const std::function<void(std::size_t, std::size_t, std::size_t)> &task) {
    const std::size_t parts = range_count(count, threads, least);
    // Each end is the next begin, so no item is missed or repeated: 10 items in 3 parts give 0-3,
    // 3-6, 6-10. A count of 0 still runs one empty range.
    run_concurrently(parts, [&](std::size_t part) { task(part, count * part / parts, count * (part + 1) / parts); });
}

void run_in_ranges(std::size_t count, unsigned threads, std::size_t least,
                   const std::function<void(std::size_t, std::size_t)> &task) {
    run_in_numbered_ranges(count, threads, least,
                           [&](std::size_t, std::size_t begin, std::size_t end) { task(begin, end); });
}

} // namespace host
