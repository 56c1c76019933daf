#pragma once
// A keyed table that remembers the order in which its keys first came:
// iterating it, or objects(), gives the keys in that order. Adding a key
// again replaces its object but keeps its place.

#include "base/core/BaseObject.h"

#include <unordered_map>
#include <vector>

template <typename Key, typename Value>
class OrderedHashTable : public BaseObject<OrderedHashTable<Key, Value>> {
public:
    void addObject(Value object, const Key& key)
    {
        auto [slot, added] = hashTable_.insert_or_assign(key, std::move(object));
        (void)slot;
        if (added)
            orderSet_.push_back(key);
    }

    // nullptr when the key is absent; valid until the table next changes.
    const Value* objectForKey(const Key& key) const
    {
        const auto found = hashTable_.find(key);
        return found == hashTable_.end() ? nullptr : &found->second;
    }

    std::vector<Key> objects() const { return orderSet_; }

    void removeAll()
    {
        orderSet_.clear();
        hashTable_.clear();
    }

    const std::vector<Key>& orderSet() const { return orderSet_; }
    const std::unordered_map<Key, Value>& hashTable() const { return hashTable_; }

    auto begin() const { return orderSet_.begin(); }
    auto end() const { return orderSet_.end(); }

private:
    std::vector<Key> orderSet_;
    std::unordered_map<Key, Value> hashTable_;
};
