// Running a few independent jobs at once.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

// Runs task(0) .. task(count - 1), each on a thread of its own where the
// standard library has threads (one after another where it has none, as
// with MinGW's win32 thread model), and returns when all have. A task that
// throws does not end the program: the first exception in task order is
// thrown again once all have ended.
void run_concurrently(std::size_t count, const std::function<void(std::size_t)> &task);

// Cuts 0 .. count - 1 into at most threads ranges of nearly equal length
// (threads 0: one per core; never ranges shorter than least) and runs
// task(begin, end) for each at once, as run_concurrently does. Where the
// results are written only inside each range, they do not depend on the
// thread count.
void run_in_ranges(std::size_t count, unsigned threads, std::size_t least,
                   const std::function<void(std::size_t, std::size_t)> &task);

// How many ranges run_in_ranges cuts count into (at least 1).
std::size_t range_count(std::size_t count, unsigned threads, std::size_t least);

// As run_in_ranges, task(part, begin, end) also told which of the
// range_count ranges it has, so that each can keep its results apart.
void run_in_numbered_ranges(std::size_t count, unsigned threads, std::size_t least,
                            const std::function<void(std::size_t, std::size_t, std::size_t)> &task);

} // namespace host
