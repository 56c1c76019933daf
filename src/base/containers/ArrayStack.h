#pragma once
// Stack operations on a sequence (std::vector or std::deque): the last
// element is the top.

#include <optional>

namespace ArrayStack {

template <class Sequence>
void push(Sequence& sequence, typename Sequence::value_type value)
{
    sequence.push_back(std::move(value));
}

// Nothing when the sequence is empty.
template <class Sequence>
std::optional<typename Sequence::value_type> pop(Sequence& sequence)
{
    if (sequence.empty())
        return std::nullopt;
    std::optional<typename Sequence::value_type> top(std::move(sequence.back()));
    sequence.pop_back();
    return top;
}

template <class Sequence>
std::optional<typename Sequence::value_type> peek(const Sequence& sequence)
{
    if (sequence.empty())
        return std::nullopt;
    return sequence.back();
}

} // namespace ArrayStack
