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
#include "host/operation_guard.h"
#include "host/records.h"

#include "plugin/host_interface.h"

#include <algorithm>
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

template <bool surfaces>
void merge_runs(void *const *source, void **target, std::size_t begin, std::size_t middle, std::size_t end,
                HostListCompare compare) {
    std::size_t left = begin;
    std::size_t right = middle;
    std::size_t out = begin;
    while (left < middle && right < end) {
        if (left + item_distance < middle)
            prefetch_record(source[left + item_distance]);
        if (right + item_distance < end)
            prefetch_record(source[right + item_distance]);
        if (surfaces) {
            if (left + corner_distance < middle)
                prefetch_corners(source[left + corner_distance]);
            if (right + corner_distance < end)
                prefetch_corners(source[right + corner_distance]);
        }
        // Ties take the left run, which keeps equal items in their order.
        if (compare(source[left], source[right]) > 0)
            target[out++] = source[right++];
        else
            target[out++] = source[left++];
    }
    while (left < middle)
        target[out++] = source[left++];
    while (right < end)
        target[out++] = source[right++];
}

template <bool surfaces>
void merge_pass(void *const *source, void **target, std::size_t count, std::size_t width, HostListCompare compare) {
    for (std::size_t begin = 0; begin < count; begin += 2 * width) {
        std::size_t middle = std::min(begin + width, count);
        std::size_t end = std::min(begin + 2 * width, count);
        merge_runs<surfaces>(source, target, begin, middle, end, compare);
    }
}

void *const *merge_sort(void **source, void **target, std::size_t count, HostListCompare compare, bool surfaces) {
    for (std::size_t width = 1; width < count; width *= 2) {
        // Short runs still lie in the order the items were made, which the
        // processor's own prefetching follows well.
        if (surfaces && width >= sequential_width)
            merge_pass<true>(source, target, count, width, compare);
        else
            merge_pass<false>(source, target, count, width, compare);
        std::swap(source, target);
    }
    return source;
}

} // namespace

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
