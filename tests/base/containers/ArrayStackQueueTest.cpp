/*
 * Checks the free helpers ArrayStack and ArrayQueue over standard containers. On empty containers
 * every take and peek gives nullopt. On one shared vector the stack works at the back and the
 * queue at the front, and a std::deque also serves as a queue in first-in, first-out order.
 */
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/containers/ArrayQueue.h"
#include "base/containers/ArrayStack.h"

TEST(ArrayStackQueue, AnEmptyArrayGivesNothing)
{
    std::vector<std::string> empty;
    EXPECT_EQ(ArrayStack::pop(empty), std::nullopt);
    EXPECT_EQ(ArrayStack::peek(empty), std::nullopt);
    EXPECT_EQ(ArrayQueue::dequeue(empty), std::nullopt);
    EXPECT_EQ(ArrayQueue::peek(empty), std::nullopt);
}

TEST(ArrayStackQueue, TheStackTakesFromTheEndAndTheQueueFromTheFront)
{
    std::vector<int> array;
    for (int value : {1, 2, 3})
        ArrayStack::push(array, value);
    EXPECT_EQ(ArrayStack::peek(array), 3);
    EXPECT_EQ(ArrayQueue::peek(array), 1);
    EXPECT_EQ(ArrayStack::pop(array), 3);
    EXPECT_EQ(ArrayQueue::dequeue(array), 1);
    // Popping 3 from the back and dequeuing 1 from the front leaves only the middle element.
    EXPECT_EQ(array, std::vector<int>{2});

    std::deque<std::string> queue;
    ArrayQueue::enqueue(queue, std::string("a"));
    ArrayQueue::enqueue(queue, std::string("b"));
    EXPECT_EQ(ArrayQueue::dequeue(queue), "a");
    EXPECT_EQ(ArrayQueue::dequeue(queue), "b");
    EXPECT_EQ(ArrayQueue::dequeue(queue), std::nullopt);
}
