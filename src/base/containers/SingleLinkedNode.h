#pragma once
// A node of a singly linked list: a value, or none, and the rest of the
// chain, which it owns.

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

template <class T>
class SingleLinkedNode {
public:
    SingleLinkedNode() = default;
    explicit SingleLinkedNode(T value) : value_(std::move(value)) {}
    SingleLinkedNode(const SingleLinkedNode&) = delete;
    SingleLinkedNode& operator=(const SingleLinkedNode&) = delete;

    // Frees the chain it alone owns one node after another: letting each
    // node free the next would recurse once per node and overflow the stack
    // on a long list.
    ~SingleLinkedNode()
    {
        std::shared_ptr<SingleLinkedNode> rest = std::move(next_);
        while (rest && rest.use_count() == 1)
            rest = std::move(rest->next_);
    }

    static std::shared_ptr<SingleLinkedNode> instance() { return std::make_shared<SingleLinkedNode>(); }
    static std::shared_ptr<SingleLinkedNode> instanceWithValue(T value)
    {
        return std::make_shared<SingleLinkedNode>(std::move(value));
    }

    const std::optional<T>& value() const { return value_; }
    void setValue(std::optional<T> value) { value_ = std::move(value); }
    const std::shared_ptr<SingleLinkedNode>& next() const { return next_; }
    void setNext(std::shared_ptr<SingleLinkedNode> next) { next_ = std::move(next); }

    // "<SingleLinkedNode:0x…>value", "(null)" for no value; needs T to print.
    std::string description() const
    {
        std::ostringstream text;
        text << "<SingleLinkedNode:" << static_cast<const void*>(this) << '>';
        if (value_)
            text << *value_;
        else
            text << "(null)";
        return text.str();
    }

private:
    std::optional<T> value_;
    std::shared_ptr<SingleLinkedNode> next_;
};
