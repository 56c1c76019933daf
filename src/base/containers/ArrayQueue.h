#pragma once
// Queue operations on a sequence (std::vector or std::deque): the first
// element is the head. A std::deque dequeues in constant time.

#include <optional>

namespace ArrayQueue {

template <class Sequence>
void enqueue(Sequence& sequence, typename Sequence::value_type value)
{
    sequence.push_back(std::move(value));
}

// Nothing when the sequence is empty.
template <class Sequence>
std::optional<typename Sequence::value_type> dequeue(Sequence& sequence)
{
    if (sequence.empty())
        return std::nullopt;
    std::optional<typename Sequence::value_type> head(std::move(sequence.front()));
    sequence.erase(sequence.begin());
    return head;
}

template <class Sequence>
std::optional<typename Sequence::value_type> peek(const Sequence& sequence)
{
    if (sequence.empty())
        return std::nullopt;
    return sequence.front();
}

} // namespace ArrayQueue
