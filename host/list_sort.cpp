// A stable bottom-up merge sort over a list's items. The items move between
// the nodes; the nodes stay where they are, so the caller's head stays first.
// Every merge step takes exactly one item from one of two bounded runs, so a
// comparator that contradicts itself can only produce a strange order, never
// a lost or repeated item or an access out of bounds.
#include "plugin/host_interface.h"

#include <algorithm>
#include <vector>

namespace {

void merge_runs(void *const *source, void **target, std::size_t begin, std::size_t middle,
                std::size_t end, HostListCompare compare) {
    std::size_t left = begin;
    std::size_t right = middle;
    std::size_t out = begin;
    while (left < middle && right < end) {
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

} // namespace

extern "C" void list_sort(HostList *list, HostListCompare compare) {
    if (!list || !list->next || !compare)
        return;

    std::vector<void *> items;
    for (HostList *node = list; node; node = node->next)
        items.push_back(node->item);
    std::size_t count = items.size();
    std::vector<void *> buffer(count);

    void **source = items.data();
    void **target = buffer.data();
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t begin = 0; begin < count; begin += 2 * width) {
            std::size_t middle = std::min(begin + width, count);
            std::size_t end = std::min(begin + 2 * width, count);
            merge_runs(source, target, begin, middle, end, compare);
        }
        std::swap(source, target);
    }

    std::size_t index = 0;
    for (HostList *node = list; node; node = node->next)
        node->item = source[index++];
}
