// Counting, indexing, cloning and prepending for HostList chains.
#include "host/records.h"

#include "plugin/host_interface.h"

#include <algorithm>
#include <cstring>

using namespace host::detail;

namespace {

void free_loose_chain(HostList *head) {
    while (head) {
        HostList *next = head->next;
        if (head->item)
            free_record(head->item);
        free_record(head);
        head = next;
    }
}

// A fresh copy of item_size leading bytes of a host record. The copy keeps
// the record's kind when it is whole, so that it can be freed and
// triangulated like the original; never reads past the original's end.
void *clone_item(const void *item, std::size_t item_size) {
    const RecordHeader *header = header_of(item);
    std::size_t source_size = payload_size(header);
    bool whole = header->kind != RecordKind::raw && item_size == source_size;
    void *copy = whole ? allocate_record(header->kind, RecordOwner::loose, 0, false)
                       : allocate_record(RecordKind::raw, RecordOwner::loose, item_size, false);
    if (!copy)
        return nullptr;
    std::size_t copied = std::min(item_size, source_size);
    std::memcpy(copy, item, copied);
    std::memset(static_cast<unsigned char *>(copy) + copied, 0, item_size - copied);
    return copy;
}

} // namespace

extern "C" {

int list_count(HostList *list) {
    int count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

void *list_get_item(HostList *list, int index) {
    if (index < 0)
        return nullptr;
    for (; list; list = list->next, --index)
        if (index == 0)
            return list->item;
    return nullptr;
}

HostList *list_clone_all(HostList *list, int item_size) {
    if (!list || item_size < 0)
        return nullptr;
    // A corner list is usually copied to copy its vertices next, which lie
    // anywhere in the object's: ask for them now, while the copy is made.
    HostList *ahead = list;
    for (int count = 0; ahead && count < 16; ahead = ahead->next, ++count) {
        const void *item = ahead->item;
        if (!item || header_of(item)->kind != RecordKind::corner)
            break;
        __builtin_prefetch(static_cast<const SurfaceVertex *>(item)->vertex);
    }
    HostList *head = nullptr;
    HostList **tail = &head;
    for (; list; list = list->next) {
        auto *node = static_cast<HostList *>(allocate_record(RecordKind::node, RecordOwner::loose));
        if (!node) {
            free_loose_chain(head);
            return nullptr;
        }
        *tail = node;
        tail = &node->next;
        if (list->item) {
            node->item = clone_item(list->item, static_cast<std::size_t>(item_size));
            if (!node->item) {
                free_loose_chain(head);
                return nullptr;
            }
        }
    }
    return head;
}

HostList *list_add_item_head(HostList **head, void *item) {
    if (!head)
        return nullptr;
    auto *node = static_cast<HostList *>(allocate_record(RecordKind::node, RecordOwner::loose));
    if (!node)
        return nullptr;
    node->item = item;
    node->next = *head;
    *head = node;
    return node;
}

} // extern "C"
