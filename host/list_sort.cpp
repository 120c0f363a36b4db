// A stable bottom-up merge sort over a list's items. The items move between
// the nodes; the nodes stay where they are, so the caller's head stays first.
// Every merge step takes exactly one item from one of two bounded runs, so a
// comparator that contradicts itself can only produce a strange order, never
// a lost or repeated item or an access out of bounds.
//
// Past the first passes the items of a run lie all over memory, and each
// comparison of two surfaces waits for a chain of loads (surface, corner
// node, corner, vertex). So the merge prefetches a few items ahead of both
// runs, and for the host's own surface records also the corner records after
// their first node, which the working copies keep side by side.
//
// On several threads (set_sort_threads), each pass's output is cut into
// equal parts, one a thread; a part that starts or ends inside a merge
// starts its two runs where the merge would stand at that output position
// (found by binary search, the merge path), so the threads' parts together
// are exactly the one-thread merge, ties and all. The cut points of a merge
// are kept in order and within its runs, so even a contradictory comparator
// moves every item exactly once.
#include "host/concurrent_tasks.h"
#include "host/host.h"
#include "host/operation_guard.h"
#include "host/records.h"

#include "plugin/host_interface.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

constexpr std::size_t item_distance = 10;    // items ahead whose record is fetched
constexpr std::size_t corner_distance = 4;   // items ahead whose corners are fetched
constexpr std::size_t sequential_width = 16; // shorter runs are read without it
constexpr int corner_lines = 5;              // cache lines from the first corner node

inline void prefetch_record(const void *item) {
    __builtin_prefetch(static_cast<const char *>(item) - sizeof(host::detail::RecordHeader));
    __builtin_prefetch(static_cast<const char *>(item) + 24);
}

inline void prefetch_corners(const void *item) {
    const char *corners = reinterpret_cast<const char *>(static_cast<const HostSurface *>(item)->vertlist);
    for (int line = 0; line < corner_lines; ++line)
        __builtin_prefetch(corners - sizeof(host::detail::RecordHeader) + 64 * line);
}

// Merges a[a_from, a_to) and b[b_from, b_to) into target from its start.
template <bool surfaces>
void merge_pieces(void *const *a, std::size_t a_from, std::size_t a_to, void *const *b, std::size_t b_from,
                  std::size_t b_to, void **target, HostListCompare compare) {
    std::size_t i = a_from, j = b_from, out = 0;
    while (i < a_to && j < b_to) {
        if (i + item_distance < a_to)
            prefetch_record(a[i + item_distance]);
        if (j + item_distance < b_to)
            prefetch_record(b[j + item_distance]);
        if (surfaces) {
            if (i + corner_distance < a_to)
                prefetch_corners(a[i + corner_distance]);
            if (j + corner_distance < b_to)
                prefetch_corners(b[j + corner_distance]);
        }
        // Ties take the left run, which keeps equal items in their order.
        if (compare(a[i], b[j]) > 0)
            target[out++] = b[j++];
        else
            target[out++] = a[i++];
    }
    while (i < a_to)
        target[out++] = a[i++];
    while (j < b_to)
        target[out++] = b[j++];
}

template <bool surfaces>
void merge_runs(void *const *source, void **target, std::size_t begin, std::size_t middle, std::size_t end,
                HostListCompare compare) {
    merge_pieces<surfaces>(source + begin, 0, middle - begin, source + middle, 0, end - middle, target + begin,
                           compare);
}

template <bool surfaces>
void merge_pass(void *const *source, void **target, std::size_t count, std::size_t width, HostListCompare compare) {
    for (std::size_t begin = 0; begin < count; begin += 2 * width) {
        std::size_t middle = std::min(begin + width, count);
        std::size_t end = std::min(begin + 2 * width, count);
        merge_runs<surfaces>(source, target, begin, middle, end, compare);
    }
}

// Fewer items than this are sorted on one thread: starting threads would
// cost more than they save.
constexpr std::size_t items_per_thread = 16384;
std::atomic<unsigned> sort_threads{1};

// Where the merge of runs a (length a_count) and b stands after k items: i
// taken from a and k - i from b, kept within [low, high]. The merge takes
// b's item first only when compare(a item, b item) > 0, so i is the first
// position whose a item goes after b's item k - i - 1.
std::size_t merge_path(void *const *a, std::size_t a_count, void *const *b, std::size_t b_count, std::size_t k,
                       std::size_t low, std::size_t high, HostListCompare compare) {
    low = std::max(low, k > b_count ? k - b_count : 0);
    high = std::min({high, a_count, k});
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (compare(a[middle], b[k - middle - 1]) > 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// One cut of a pass: the output position, and how many items of the left run
// of its merge go before it.
struct Cut {
    std::size_t at;
    std::size_t left;
};

// The pass of the given width over parts threads: cuts at part boundaries,
// then every part merged on a thread of its own.
template <bool surfaces>
void merge_pass_on_threads(void *const *source, void **target, std::size_t count, std::size_t width,
                           HostListCompare compare, std::size_t parts) {
    std::vector<Cut> cuts(parts + 1);
    cuts[0] = {0, 0};
    for (std::size_t p = 1; p <= parts; ++p) {
        const std::size_t at = count * p / parts;
        const std::size_t begin = at / (2 * width) * (2 * width);
        const std::size_t middle = std::min(begin + width, count), end = std::min(begin + 2 * width, count);
        // Within the same merge as the cut before, the runs only move on.
        std::size_t low = 0, high = middle - begin;
        const Cut &before = cuts[p - 1];
        if (before.at >= begin) {
            low = before.left;
            high = before.left + (at - before.at);
        }
        const std::size_t left = at == end ? middle - begin
                                           : merge_path(source + begin, middle - begin, source + middle, end - middle,
                                                        at - begin, low, high, compare);
        cuts[p] = {at, left};
    }
    host::run_concurrently(parts, [&](std::size_t p) {
        std::size_t at = cuts[p].at;
        const std::size_t stop = cuts[p + 1].at;
        while (at < stop) {
            const std::size_t begin = at / (2 * width) * (2 * width);
            const std::size_t middle = std::min(begin + width, count), end = std::min(begin + 2 * width, count);
            const std::size_t left_from = at == cuts[p].at && at != begin ? cuts[p].left : 0;
            const std::size_t piece_end = std::min(end, stop);
            const std::size_t left_to = piece_end == stop && stop != end ? cuts[p + 1].left : middle - begin;
            const std::size_t right_from = (at - begin) - left_from;
            const std::size_t right_to = (piece_end - begin) - left_to;
            merge_pieces<surfaces>(source + begin, left_from, left_to, source + middle, right_from, right_to,
                                   target + at, compare);
            at = piece_end;
        }
    });
}

void *const *merge_sort(void **source, void **target, std::size_t count, HostListCompare compare, bool surfaces) {
    const std::size_t parts = std::min<std::size_t>(sort_threads.load(), count / items_per_thread);
    for (std::size_t width = 1; width < count; width *= 2) {
        // Short runs still lie in the order the items were made, which the
        // processor's own prefetching follows well.
        const bool ahead = surfaces && width >= sequential_width;
        if (parts > 1 && ahead)
            merge_pass_on_threads<true>(source, target, count, width, compare, parts);
        else if (parts > 1)
            merge_pass_on_threads<false>(source, target, count, width, compare, parts);
        else if (ahead)
            merge_pass<true>(source, target, count, width, compare);
        else
            merge_pass<false>(source, target, count, width, compare);
        std::swap(source, target);
    }
    return source;
}

} // namespace

void host::set_sort_threads(unsigned count) { sort_threads = std::max(1u, count); }

unsigned host::detail::sort_thread_count() { return sort_threads.load(); }

namespace {

void sort_list(HostList *list, HostListCompare compare) {
    std::vector<void *> items;
    // The corners of an item are read ahead only when every item is one of
    // the host's own surfaces: anything else may not have the fields.
    bool all_surfaces = true;
    for (HostList *node = list; node; node = node->next) {
        items.push_back(node->item);
        if (all_surfaces && !host::detail::is_pooled_surface(node->item))
            all_surfaces = false;
    }
    std::size_t count = items.size();
    std::vector<void *> buffer(count);

    void *const *sorted = merge_sort(items.data(), buffer.data(), count, compare, all_surfaces);

    std::size_t index = 0;
    for (HostList *node = list; node; node = node->next)
        node->item = sorted[index++];
}

} // namespace

// Without the memory to sort, the list stays as it was and the run learns of
// it through ran_out_of_memory().
extern "C" void list_sort(HostList *list, HostListCompare compare) {
    if (!list || !list->next || !compare)
        return;
    host::detail::without_exceptions([&] { sort_list(list, compare); });
}
