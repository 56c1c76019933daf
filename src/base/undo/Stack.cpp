/*
 * Implements removal and lookup at the top of the stack, and renders its entries as indented text,
 * recursing into groups.
 */
#include "base/undo/Stack.h"

#include "base/undo/UnDoManagerItem.h"

std::optional<Stack::Entry> Stack::pop()
{
    if (items_.empty())
        return std::nullopt;
    Entry top = std::move(items_.back());
    items_.pop_back();
    return top;
}

std::optional<Stack::Entry> Stack::peek() const
{
    if (items_.empty())
        return std::nullopt;
    // Copies the entry, so the caller shares its change or group with the stack.
    return items_.back();
}

namespace {

std::string describe(const Stack::Entry& entry)
{
    if (const auto* item = std::get_if<std::shared_ptr<UnDoManagerItem>>(&entry))
        return *item ? (*item)->description() : "(null)";
    const auto& group = std::get<std::shared_ptr<Stack>>(entry);
    return group ? group->description() : "(null)";
}

} // namespace

std::string Stack::description() const
{
    std::string text = "(";
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        std::string entry = describe(*it);
        // A nested group's lines move in with the rest.
        for (size_t at = entry.find('\n'); at != std::string::npos; at = entry.find('\n', at + 1))
            entry.insert(at + 1, "    ");
        text += (it == items_.rbegin() ? "\n    " : ",\n    ") + entry;
    }
    return text + "\n)";
}
