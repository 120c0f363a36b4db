/*
 * Exercises the basic list calls: counting, lookup by index, insertion at the head and cloning.
 * Lists built through the interface consist of plug-in records, which host::live_plugin_records()
 * counts, so the tests free or reset them and expect the count to return to zero. Clones are
 * compared with their sources through list_get_item or byte by byte.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class Lists : public ::testing::Test {
protected:
    void TearDown() override { host::reset(); }
};

TEST_F(Lists, CountAndItemByIndex) {
    int values[3] = {10, 20, 30};
    // These nodes live on the stack and are only read here; they are never passed to a freeing
    // call.
    HostList nodes[3] = {{&values[0], &nodes[1]}, {&values[1], &nodes[2]}, {&values[2], nullptr}};
    EXPECT_EQ(list_count(nodes), 3);
    EXPECT_EQ(list_count(nullptr), 0);
    const struct {
        int index;
        // Index 3 is one past the last node. It gives null like the negative and far-off ones,
        // rather than an error.
        void *expected;
    } cases[] = {{0, &values[0]}, {2, &values[2]}, {3, nullptr}, {-1, nullptr}, {1000, nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(list_get_item(nodes, c.index), c.expected) << "index " << c.index;
    EXPECT_EQ(list_get_item(nullptr, 0), nullptr);
}

TEST_F(Lists, AddItemHeadStoresAndReturnsTheNewHead) {
    int a = 1, b = 2;
    HostList *list = nullptr;
    HostList *first = list_add_item_head(&list, &a);
    EXPECT_EQ(list, first);
    HostList *second = list_add_item_head(&list, &b);
    EXPECT_EQ(list, second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(list_get_item(list, 0), &b);
    EXPECT_EQ(list_get_item(list, 1), &a);
    // Only the two nodes count, because the items are the test's own ints. The reset frees the
    // nodes, so `list` must not be followed afterwards.
    EXPECT_EQ(host::live_plugin_records(), 2u);
    host::reset();
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(Lists, CloneAllMakesFreshCopiesInOrder) {
    HostList *vertices = nullptr;
    // Inserting at the head reverses the order, so the list reads x = 1, 2, 3.
    for (float x : {3.0f, 2.0f, 1.0f})
        list_add_item_head(&vertices, new_vertex_set(x, x + 10, x + 20));

    HostList *copy = list_clone_all(vertices, sizeof(HostVertex));
    ASSERT_EQ(list_count(copy), 3);
    for (int i = 0; i < 3; ++i) {
        auto *original = static_cast<HostVertex *>(list_get_item(vertices, i));
        auto *cloned = static_cast<HostVertex *>(list_get_item(copy, i));
        // Different addresses with equal values show that the items were copied, not just the
        // nodes.
        EXPECT_NE(original, cloned);
        EXPECT_EQ(cloned->x, original->x);
        EXPECT_EQ(cloned->z, original->z);
    }
    EXPECT_EQ(list_clone_all(nullptr, sizeof(HostVertex)), nullptr);

    ac_surfacelist_free(&copy);
    EXPECT_EQ(copy, nullptr);
    // The freeing call also takes lists that hold bare vertices instead of surfaces.
    ac_surfacelist_free(&vertices);
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(Lists, CloneAllCopiesOnlyTheLeadingBytes) {
    HostObject *object =
        host::add_object({"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{{{0}, {1}, {2}}, 7, {0, 0, 1}}}});
    HostList *surfaces = ac_object_get_surfacelist(object);
    auto *surface = static_cast<HostSurface *>(surfaces->item);

    // Fewer bytes than the record: the flags lie past the copied prefix.
    std::size_t prefix = offsetof(HostSurface, numvert) + sizeof(unsigned short);
    HostList *copy = list_clone_all(surfaces, static_cast<int>(prefix));
    auto *cloned = static_cast<unsigned char *>(copy->item);
    EXPECT_EQ(std::memcmp(cloned, surface, prefix), 0);
    // The item is shorter than a HostSurface here, and freeing must still release it.
    ac_surfacelist_free(&copy);

    // More bytes than the record: the excess is zero and nothing is read past it.
    std::size_t larger = sizeof(HostSurface) + 40;
    copy = list_clone_all(surfaces, static_cast<int>(larger));
    cloned = static_cast<unsigned char *>(copy->item);
    EXPECT_EQ(std::memcmp(cloned, surface, sizeof(HostSurface)), 0);
    for (std::size_t i = sizeof(HostSurface); i < larger; ++i)
        EXPECT_EQ(cloned[i], 0) << i;
    ac_surfacelist_free(&copy);
    // The object's own records are not counted, so zero is reached while the object still exists.
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

} // namespace
