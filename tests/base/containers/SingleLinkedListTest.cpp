/*
 * Checks SingleLinkedList insertion, deletion, refusal of insertions that would form a loop or
 * reach a node of another list, and teardown of a very long chain. Nodes are shared pointers made
 * by instanceWithValue. values() reads the list head to tail. The long-chain test runs on a small
 * thread stack from SmallStack.h, so freeing a chain by recursion would crash instead of pass.
 */
#include "base/containers/SingleLinkedList.h"

#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "base/SmallStack.h"

namespace {

using List = SingleLinkedList<int>;
using Node = SingleLinkedNode<int>;

// Collects values head to tail. The cap of 101 entries stops the walk should a list ever loop, and
// a node without a value reads as -1.
std::vector<int> values(const List& list)
{
    std::vector<int> found;
    for (auto node = list.first(); node && found.size() <= 100; node = node->next())
        found.push_back(node->value().value_or(-1));
    return found;
}

std::shared_ptr<Node> node(int value) { return Node::instanceWithValue(value); }

} // namespace

TEST(SingleLinkedList, InsertsAtTheEndsAndBeforeANode)
{
    List list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.lastNode(), nullptr);
    std::shared_ptr<Node> two;
    for (int value : {1, 2, 3}) {
        auto inserted = list.insertAfter(node(value));
        ASSERT_NE(inserted, nullptr);
        if (value == 2)
            two = inserted;
    }
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.lastNode()->value(), 3);
    // A null anchor inserts at the head, so 0 becomes the first node.
    ASSERT_NE(list.insertBefore(node(0), nullptr), nullptr);
    EXPECT_EQ(list.firstNode()->value(), 0);
    ASSERT_NE(list.insertBefore(node(5), two), nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 5, 2, 3}));
    ASSERT_NE(list.insertAfter(node(7), two), nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 5, 2, 7, 3}));
    EXPECT_EQ(list.beforeNode(two)->value(), 5);
    EXPECT_EQ(list.beforeNode(list.first()), nullptr);
    // A node not in the list, even with an equal value, has no predecessor and answers null.
    EXPECT_EQ(list.beforeNode(node(2)), nullptr);
}

TEST(SingleLinkedList, DeletesAnswerAsTheirEndsDiffer)
{
    List list;
    (void)list.insertAfter(node(1));
    auto two = list.insertAfter(node(2));
    // Removing the head answers the new head, here the node holding 2.
    EXPECT_EQ(list.deleteFirstNode(), two); // the new head, not the node removed
    EXPECT_EQ(list.first(), two);

    List single;
    (void)single.insertAfter(node(1));
    // With one node, removing the last answers null and leaves the list empty; deleting from the
    // empty list then answers null too.
    EXPECT_EQ(single.deleteLastNode(), nullptr);
    EXPECT_TRUE(single.isEmpty());
    EXPECT_EQ(single.deleteFirstNode(), nullptr);

    List three;
    auto first = three.insertAfter(node(1));
    auto middle = three.insertAfter(node(2));
    auto last = three.insertAfter(node(3));
    EXPECT_EQ(three.deleteLastNode(), last);
    ASSERT_NE(three.insertAfter(node(4)), nullptr);
    // A node not in the list is refused with null, and the list is unchanged.
    EXPECT_EQ(three.deleteNode(node(9)), nullptr);
    EXPECT_EQ(three.deleteNode(middle), middle);
    EXPECT_EQ(values(three), (std::vector<int>{1, 4}));
    EXPECT_EQ(three.deleteNode(first), first);
    EXPECT_EQ(values(three), (std::vector<int>{4}));
    three.clear();
    EXPECT_TRUE(three.isEmpty());
}

TEST(SingleLinkedList, RefusesInsertionsThatWouldLoopOrLeaveTheList)
{
    List list;
    auto one = list.insertAfter(node(1));
    auto two = list.insertAfter(node(2));
    List other;
    auto stranger = other.insertAfter(node(8));

    // Node 1 is already linked. Appending it again would point 2 back at 1 and form a loop, so it
    // is refused and nothing changes.
    EXPECT_EQ(list.insertAfter(one), nullptr); // would point 2 back at 1
    EXPECT_EQ(list.insertBefore(two, one), nullptr);
    EXPECT_EQ(list.insertBefore(node(3), stranger), nullptr);
    EXPECT_EQ(list.insertAfter(node(3), stranger), nullptr);
    EXPECT_EQ(list.insertAfter(nullptr), nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(values(other), (std::vector<int>{8}));

    // A node that carries a chain joins alone.
    auto carrier = node(5);
    // The carrier points at 1, but the list after 703 reads 1, 2, 5: insertion drops its link.
    carrier->setNext(one);
    ASSERT_NE(list.insertAfter(carrier), nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 5}));
}

// Linked by hand: every insertion walks the list to refuse a loop.
static std::shared_ptr<Node> chainOf(int count)
{
    // Each new node is put in front, so the chain reads count-1 down to 0. This builds a million
    // nodes without the loop check that insertAfter makes on each call.
    std::shared_ptr<Node> head;
    for (int value = 0; value < count; ++value) {
        auto added = node(value);
        added->setNext(std::move(head));
        head = std::move(added);
    }
    return head;
}

TEST(SingleLinkedList, AMillionNodesAreFreedWithoutRecursion)
{
    bool done = false;
    // 64 KiB cannot hold a million nested frames, so destroying the list or clearing it must free
    // the nodes in a loop.
    ASSERT_TRUE(testsupport::runOnStack(64 * 1024, [&] {
        {
            // Its own scope, so the list's destructor frees the chain before the second chain is
            // built.
            List list;
            list.setFirst(chainOf(1'000'000));
            done = list.count() == 1'000'000;
        }
        List cleared;
        cleared.setFirst(chainOf(1'000'000));
        cleared.clear();
        done = done && cleared.isEmpty();
    }));
    EXPECT_TRUE(done);
}

TEST(SingleLinkedList, ANodeDescribesItsValue)
{
    // The address is printed in lowercase hex; a node without a value shows "(null)".
    EXPECT_TRUE(std::regex_match(node(7)->description(), std::regex("<SingleLinkedNode:0x[0-9a-f]+>7")));
    EXPECT_TRUE(std::regex_match(Node::instance()->description(), std::regex("<SingleLinkedNode:0x[0-9a-f]+>\\(null\\)")));
}
