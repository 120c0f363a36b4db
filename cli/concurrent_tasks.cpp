/*
 * Calls task with 0 to count - 1 and returns when all calls are done: on one thread each, or one
 * after another where the standard library has no threads.
 */
#include "cli/concurrent_tasks.h"

#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define OVELLINE_HAS_STD_THREAD 1
#include <thread>
#include <vector>
#endif

namespace cli {

void run_concurrently(std::size_t count, const std::function<void(std::size_t)> &task) {
#ifdef OVELLINE_HAS_STD_THREAD
    if (count > 1) {
        std::vector<std::thread> threads;
        // Starts at 1 because the calling thread runs task 0.
        for (std::size_t i = 1; i < count; ++i)
            threads.emplace_back(task, i);
        task(0);
        for (std::thread &thread : threads)
            thread.join();
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        task(i);
}

} // namespace cli
