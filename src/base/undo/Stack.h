#pragma once
// The undo manager's stack: each entry is one recorded change or a group of
// changes undone as one. The last entry of `items` is the top.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class UnDoManagerItem;

class Stack {
public:
    using Entry = std::variant<std::shared_ptr<UnDoManagerItem>, std::shared_ptr<Stack>>;

    static std::shared_ptr<Stack> instance() { return std::make_shared<Stack>(); }

    void push(Entry entry) { items_.push_back(std::move(entry)); }
    // Nothing when the stack is empty.
    std::optional<Entry> pop();
    std::optional<Entry> peek() const;
    bool isEmpty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }

    // Bottom first.
    const std::vector<Entry>& items() const { return items_; }
    void setItems(std::vector<Entry> items) { items_ = std::move(items); }

    // The entries from top to bottom, one a line, groups nested:
    // "(\n    location=0,length=3,replaceString=hello\n)".
    std::string description() const;

private:
    std::vector<Entry> items_;
};
