/*
 * Checks that list_sort reorders the items of a linked list while its nodes stay where they are,
 * and that equal keys keep their first order. TestList numbers its items by starting position; a
 * test sorts it, walks the chain and hands the order found to the checks. Comparators with
 * inconsistent answers show that no item is lost or doubled even when no true order exists. The
 * thread count is a setting of the host, so SortThreads holds it for a scope, and sorts on several
 * threads must match the order one thread gives.
 */
#include "host/host.h"
#include "plugin/host_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// The serial is the item's starting position. It tells equal keys apart: after a stable sort the
// serials rise within each key.
struct Item {
    int key;
    int serial;
};

int by_key(const void *a, const void *b) {
    int ka = static_cast<const Item *>(a)->key;
    int kb = static_cast<const Item *>(b)->key;
    // Gives -1, 0 or 1 without the overflow that ka - kb could meet on distant values. For 2 and 5
    // it is 0 - 1 = -1.
    return (ka > kb) - (ka < kb);
}

// The fixed seed repeats the same answers on each run. The generator is shared and unlocked, so
// this comparator is used only while sorting on one thread.
std::mt19937 lying_random(7);
int lying(const void *, const void *) { return static_cast<int>(lying_random() % 3) - 1; }

// A list whose nodes the test owns, so the sort's moves are visible.
struct TestList {
    std::vector<Item> items;
    std::vector<HostList> nodes;

    explicit TestList(std::vector<int> keys) {
        for (int i = 0; i < static_cast<int>(keys.size()); ++i)
            items.push_back({keys[i], i});
        // Both vectors reach their full size before any address is taken. Growing either one later
        // could move its elements and leave the node links or item pointers dangling.
        nodes.resize(items.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i] = {&items[i], i + 1 < nodes.size() ? &nodes[i + 1] : nullptr};
    }
    HostList *head() { return nodes.empty() ? nullptr : nodes.data(); }

    // The items in list order, after checking the node chain is unchanged.
    std::vector<const Item *> walk() {
        std::vector<const Item *> order;
        HostList *node = head();
        // The node count bounds the walk, so a chain bent into a ring still ends; the null end is
        // checked afterwards.
        for (std::size_t i = 0; i < nodes.size(); ++i, node = node->next) {
            EXPECT_EQ(node, &nodes[i]) << "nodes must stay in place";
            order.push_back(static_cast<const Item *>(node->item));
        }
        EXPECT_EQ(node, nullptr);
        return order;
    }

    void expect_every_item_once(const std::vector<const Item *> &order) {
        // An item met twice makes the set smaller than the list, and the loop then names any item
        // that is missing.
        std::set<const Item *> seen(order.begin(), order.end());
        EXPECT_EQ(seen.size(), items.size());
        for (const Item &item : items)
            EXPECT_TRUE(seen.count(&item));
    }
};

void expect_sorted_and_stable(const std::vector<const Item *> &order) {
    // Starting at 1 lets empty and single-item lists pass. A failed ASSERT leaves only this
    // function, and the calling test goes on.
    for (std::size_t i = 1; i < order.size(); ++i) {
        ASSERT_LE(order[i - 1]->key, order[i]->key) << "at " << i;
        if (order[i - 1]->key == order[i]->key) {
            ASSERT_LT(order[i - 1]->serial, order[i]->serial) << "equal keys out of order at " << i;
        }
    }
}

// A range well below the count forces ties: 100000 items over 50 keys give about 2000 of each. The
// range must be above zero, since it is the divisor.
std::vector<int> random_keys(std::size_t count, int range, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> keys(count);
    for (int &key : keys)
        key = static_cast<int>(random() % range);
    return keys;
}

TEST(ListSort, SmallListsSortStablyInPlace) {
    const std::vector<std::vector<int>> cases = {{},     {5},       {2, 1},          {1, 2},
                                                 {3, 3}, {3, 1, 2}, {2, 1, 2, 1, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
    for (const auto &keys : cases) {
        TestList list(keys);
        list_sort(list.head(), by_key);
        auto order = list.walk();
        expect_sorted_and_stable(order);
        list.expect_every_item_once(order);
    }
}

TEST(ListSort, ManyItemsWithFewKeysSortStably) {
    for (std::size_t count : {17u, 300u, 1000u, 4099u, 100000u}) {
        TestList list(random_keys(count, 50, static_cast<unsigned>(count)));
        list_sort(list.head(), by_key);
        auto order = list.walk();
        expect_sorted_and_stable(order);
        list.expect_every_item_once(order);
    }
}

TEST(ListSort, LyingComparatorKeepsEveryItemExactlyOnce) {
    for (std::size_t count : {2u, 3u, 17u, 257u, 1000u, 50000u}) {
        TestList list(random_keys(count, 1000, 3));
        list_sort(list.head(), lying);
        // No order can be expected here, so only the node chain and the set of items are checked.
        list.expect_every_item_once(list.walk());
    }
}

// Inconsistent, yet safe to call from several threads at once.
int lying_by_address(const void *a, const void *b) {
    // The answer depends on the two addresses alone, with no shared state to race on. Swapping the
    // arguments need not flip the sign, which is what makes it inconsistent.
    const auto mix = reinterpret_cast<std::uintptr_t>(a) * 2654435761u ^ reinterpret_cast<std::uintptr_t>(b) >> 3;
    return static_cast<int>(mix % 3) - 1;
}

// Restores one thread for the other tests, however this one ends.
struct SortThreads {
    explicit SortThreads(unsigned count) { host::set_sort_threads(count); }
    ~SortThreads() { host::set_sort_threads(1); }
};

TEST(ListSort, SeveralThreadsGiveTheOneThreadOrder) {
    // Counts that cut the passes' merges at odd places, keys with many ties.
    for (std::size_t count : {40000u, 100003u, 262144u}) {
        const std::vector<int> keys = random_keys(count, 97, static_cast<unsigned>(count));
        TestList alone(keys);
        // Runs on one thread, because the guard of the previous count's last pass has already
        // restored that setting.
        list_sort(alone.head(), by_key);
        const auto expected = alone.walk();
        std::vector<int> expected_serials;
        for (const Item *item : expected)
            expected_serials.push_back(item->serial);
        // A stable order is unique, so the serials must match exactly. Keys alone would hide a
        // swapped tie: 40000 items over 97 keys give about 412 of each.
        for (unsigned threads : {2u, 3u, 8u, 15u}) {
            SortThreads using_threads(threads);
            TestList list(keys);
            list_sort(list.head(), by_key);
            std::vector<int> serials;
            for (const Item *item : list.walk())
                serials.push_back(item->serial);
            EXPECT_TRUE(serials == expected_serials) << count << " items on " << threads << " threads";
        }
    }
}

TEST(ListSort, LyingComparatorOnThreadsKeepsEveryItemExactlyOnce) {
    SortThreads using_threads(7);
    for (std::size_t count : {50000u, 131073u}) {
        TestList list(random_keys(count, 1000, 5));
        list_sort(list.head(), lying_by_address);
        list.expect_every_item_once(list.walk());
    }
}

TEST(ListSort, NullListIsLeftAlone) {
    list_sort(nullptr, by_key);
    TestList list({2, 1});
    // Without a comparator the list must stay as it was, so key 2 is still first.
    list_sort(list.head(), nullptr);
    auto order = list.walk();
    EXPECT_EQ(order[0]->key, 2);
}

} // namespace
