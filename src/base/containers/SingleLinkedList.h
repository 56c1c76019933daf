#pragma once
// A singly linked list of SingleLinkedNode. Insertions that would tie the
// chain into a loop (a node already listed) or that name a position outside
// the list are refused and answer null.

#include <cstddef>
#include <memory>

#include "base/containers/SingleLinkedNode.h"

template <class T>
class SingleLinkedList {
public:
    using Node = SingleLinkedNode<T>;
    using NodePtr = std::shared_ptr<Node>;

    SingleLinkedList() = default;
    SingleLinkedList(const SingleLinkedList&) = delete;
    SingleLinkedList& operator=(const SingleLinkedList&) = delete;

    static std::shared_ptr<SingleLinkedList> instance() { return std::make_shared<SingleLinkedList>(); }

    size_t count() const
    {
        size_t nodes = 0;
        for (const Node* node = first_.get(); node; node = node->next().get())
            ++nodes;
        return nodes;
    }
    bool isEmpty() const { return first_ == nullptr; }
    const NodePtr& firstNode() const { return first_; }
    const NodePtr& first() const { return first_; }
    void setFirst(NodePtr first) { first_ = std::move(first); }

    NodePtr lastNode() const
    {
        NodePtr node = first_;
        while (node && node->next())
            node = node->next();
        return node;
    }

    // The node whose next is `node`; null for the head or a node not listed.
    NodePtr beforeNode(const NodePtr& node) const
    {
        for (NodePtr at = first_; at; at = at->next())
            if (at->next() == node && node)
                return at;
        return nullptr;
    }

    // Puts `node` before `position`, or at the head when there is no
    // position. The node's own next is replaced.
    [[nodiscard]] NodePtr insertBefore(NodePtr node, const NodePtr& position)
    {
        if (!node || contains(node) || (position && !contains(position)))
            return nullptr;
        if (!position || position == first_) {
            node->setNext(std::move(first_));
            first_ = node;
            return node;
        }
        node->setNext(position);
        beforeNode(position)->setNext(node);
        return node;
    }

    [[nodiscard]] NodePtr insertAfter(NodePtr node) { return insertAfter(std::move(node), nullptr); }

    // Puts `node` after `position`, or at the end when there is no position.
    // The node's own next is replaced.
    [[nodiscard]] NodePtr insertAfter(NodePtr node, const NodePtr& position)
    {
        if (!node || contains(node) || (position && !contains(position)))
            return nullptr;
        NodePtr after = position ? position : lastNode();
        if (!after) {
            node->setNext(nullptr);
            first_ = node;
            return node;
        }
        node->setNext(after->next());
        after->setNext(node);
        return node;
    }

    // Unlinks `node` and answers it (its own next is left as it was); null
    // when it is not listed.
    NodePtr deleteNode(const NodePtr& node)
    {
        if (!node || !first_)
            return nullptr;
        if (node == first_) {
            first_ = node->next();
            return node;
        }
        NodePtr before = beforeNode(node);
        if (!before)
            return nullptr;
        before->setNext(node->next());
        return node;
    }

    // Answers the new head (null when the list is now empty), not the node
    // removed.
    NodePtr deleteFirstNode()
    {
        if (!first_)
            return nullptr;
        NodePtr removed = std::move(first_);
        first_ = removed->next();
        removed->setNext(nullptr);
        return first_;
    }

    // Answers the node removed, except that emptying a one-node list
    // answers null.
    NodePtr deleteLastNode()
    {
        if (!first_)
            return nullptr;
        if (!first_->next()) {
            first_.reset();
            return nullptr;
        }
        NodePtr before = first_;
        while (before->next()->next())
            before = before->next();
        NodePtr removed = before->next();
        before->setNext(nullptr);
        return removed;
    }

    void clear()
    {
        while (deleteFirstNode())
            ;
    }

private:
    bool contains(const NodePtr& node) const
    {
        for (const Node* at = first_.get(); at; at = at->next().get())
            if (at == node.get())
                return true;
        return false;
    }

    NodePtr first_;
};
