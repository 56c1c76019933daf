/*
 * Tests the CodeRangeItem tree. A new item keeps its range and type and starts with no parent and
 * no children. addChild links the child back to its parent, and either removing that child or
 * letting the parent go leaves the child's parent reading null.
 */
#include "syntax/CodeRangeItem.h"

#include <gtest/gtest.h>

TEST(CodeRangeItem, NewItemCoversItsRangeAndAdoptsChildren)
{
    auto item = CodeRangeItem::instanceWithRange({10, 4}, 7);
    EXPECT_EQ(item->fullRange(), (platform::Range{10, 4}));
    EXPECT_EQ(item->type(), 7);
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_TRUE(item->children().empty());
    EXPECT_EQ(item->description(), "{10, 4}");

    // Removing from an empty child list changes nothing.
    item->removeLastObject();
    EXPECT_TRUE(item->children().empty());

    auto child = CodeRangeItem::instanceWithRange({11, 1}, 4);
    item->addChild(child);
    ASSERT_EQ(item->children().size(), 1u);
    EXPECT_EQ(item->children()[0], child);
    EXPECT_EQ(child->parent(), item.get());

    // Removing the child also clears the child's link to its parent.
    item->removeLastObject();
    EXPECT_TRUE(item->children().empty());
    EXPECT_EQ(child->parent(), nullptr);
}

TEST(CodeRangeItem, ChildOutlivingItsParentForgetsIt)
{
    auto child = CodeRangeItem::instanceWithRange({1, 1}, 0);
    {
        auto parent = CodeRangeItem::instanceWithRange({0, 3}, 2);
        parent->addChild(child);
        EXPECT_EQ(child->parent(), parent.get());
    }
    // The parent's only handle ended at the closing brace, and the child now reports no parent.
    EXPECT_EQ(child->parent(), nullptr);
}
