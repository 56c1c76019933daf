#pragma once
// The tree links of a scanned item: the children it owns and a plain link
// back to its owner. The child list is made on the first child, since a
// scan records millions of items and nearly all of them have none. Node is
// the item class deriving from this one.

#include <memory>
#include <vector>

template <class Node>
class CodeTreeNode {
public:
    using ChildList = std::vector<std::shared_ptr<Node>>;

    CodeTreeNode(const CodeTreeNode&) = delete;
    CodeTreeNode& operator=(const CodeTreeNode&) = delete;

    // The owner, or null; cleared when the owner goes or lets go.
    Node* parent() const { return static_cast<Node*>(parent_); }

    // Empty until the first child.
    const ChildList& children() const
    {
        static const ChildList none;
        return childItems_ ? *childItems_ : none;
    }

    // Makes this node the child's owner and appends it; a null child, or
    // the node itself, is ignored.
    void addChild(std::shared_ptr<Node> child)
    {
        if (!child || &link(*child) == this)
            return;
        adopt(*child);
        if (!childItems_)
            childItems_ = std::make_unique<ChildList>();
        childItems_->push_back(std::move(child));
    }

    // Drops the last child, its link back cleared; nothing when none.
    void removeLastObject()
    {
        if (!childItems_ || childItems_->empty())
            return;
        release(*childItems_->back());
        childItems_->pop_back();
    }

protected:
    CodeTreeNode() = default;
    // Children may outlive their owner in a scanner's lists: none is left
    // pointing at a gone owner.
    ~CodeTreeNode()
    {
        if (childItems_)
            for (const auto& child : *childItems_)
                release(*child);
    }

    // For an owned node outside the child list (an attribute's value).
    void adopt(Node& node) { link(node).parent_ = this; }
    void release(Node& node)
    {
        if (link(node).parent_ == this)
            link(node).parent_ = nullptr;
    }

private:
    static CodeTreeNode& link(Node& node) { return node; }

    CodeTreeNode* parent_ = nullptr;
    std::unique_ptr<ChildList> childItems_;
};
