/*
 * Searches UTF-16 text for many locations at once. add stores each location reversed as a path of
 * nodes_ whose edges live in children_, and ends_ ties a path's last node to its value in values_.
 * find first runs build for the failure links and outputs, reads the text from its end to get the
 * longest location starting at each place, then takes those hits from the left without overlap. An
 * add after a find clears built_, so the next find rebuilds every link.
 */
#include "web/MhtLocationMatcher.h"

#include <queue>

namespace {

// Packs a node and a unit into one key: node 3 with 'a' (0x61) gives 0x30061, and build splits
// keys back with >> 16 and & 0xFFFF.
uint64_t key(int32_t node, char16_t unit)
{
    return (static_cast<uint64_t>(node) << 16) | unit;
}

} // namespace

int32_t MhtLocationMatcher::child(int32_t node, char16_t unit) const
{
    const auto found = children_.find(key(node, unit));
    return found == children_.end() ? -1 : found->second;
}

void MhtLocationMatcher::add(std::u16string_view location, size_t value)
{
    // An empty location would give zero-length hits, and find's cursor would never move past one.
    if (location.empty())
        return;
    built_ = false;
    int32_t node = 0;
    // Reversed: "a.png" becomes the path g, n, p, ., a.
    for (auto unit = location.rbegin(); unit != location.rend(); ++unit) {
        int32_t next = child(node, *unit);
        if (next < 0) {
            next = static_cast<int32_t>(nodes_.size());
            // depth counts units from the root, so at a location's last node it equals the
            // location's length, which find uses as the hit length.
            nodes_.push_back(Node{0, -1, nodes_[static_cast<size_t>(node)].depth + 1});
            children_.emplace(key(node, *unit), next);
        }
        node = next;
    }
    ends_.resize(nodes_.size(), -1);
    // A location added again keeps its first value.
    if (ends_[static_cast<size_t>(node)] < 0) {
        ends_[static_cast<size_t>(node)] = static_cast<int32_t>(values_.size());
        values_.push_back(value);
    }
}

// Failure links breadth first; a node's output is its own location, else
// its failure node's output, which is the longest shorter one.
void MhtLocationMatcher::build()
{
    ends_.resize(nodes_.size(), -1);
    std::vector<std::vector<std::pair<char16_t, int32_t>>> edges(nodes_.size());
    for (const auto& [k, next] : children_)
        edges[static_cast<size_t>(k >> 16)].emplace_back(static_cast<char16_t>(k & 0xFFFF), next);
    std::queue<int32_t> waiting;
    nodes_[0].output = ends_[0];
    waiting.push(0);
    while (!waiting.empty()) {
        const int32_t node = waiting.front();
        waiting.pop();
        for (const auto& [unit, next] : edges[static_cast<size_t>(node)]) {
            // A child's failure node extends its parent's failure chain by the same unit, and
            // children of the root fail to the root.
            int32_t fail = node == 0 ? 0 : nodes_[static_cast<size_t>(node)].fail;
            if (node != 0) {
                while (child(fail, unit) < 0 && fail != 0)
                    fail = nodes_[static_cast<size_t>(fail)].fail;
                const int32_t target = child(fail, unit);
                fail = target >= 0 ? target : 0;
            }
            Node& made = nodes_[static_cast<size_t>(next)];
            made.fail = fail;
            const int32_t own = ends_[static_cast<size_t>(next)];
            // output holds a node index, not a value index; find maps it through ends_.
            made.output = own >= 0 ? next : nodes_[static_cast<size_t>(fail)].output;
            waiting.push(next);
        }
    }
    built_ = true;
}

std::vector<MhtLocationMatcher::Hit> MhtLocationMatcher::find(std::u16string_view text)
{
    if (!built_)
        build();
    // The longest location starting at each place, read from the right.
    std::vector<int32_t> longest(text.size(), -1);
    int32_t node = 0;
    for (size_t at = text.size(); at-- > 0;) {
        const char16_t unit = text[at];
        while (node != 0 && child(node, unit) < 0)
            node = nodes_[static_cast<size_t>(node)].fail;
        const int32_t next = child(node, unit);
        node = next >= 0 ? next : 0;
        longest[at] = nodes_[static_cast<size_t>(node)].output;
    }
    std::vector<Hit> hits;
    // With "img/a.png" and "a.png" added, "url(img/a.png)" gives one hit at 4 of length 9; the
    // "a.png" at 8 lies inside it and is skipped.
    for (size_t at = 0; at < text.size();) {
        const int32_t found = longest[at];
        if (found < 0) {
            ++at;
            continue;
        }
        const auto length = static_cast<size_t>(nodes_[static_cast<size_t>(found)].depth);
        hits.push_back(Hit{at, length, values_[static_cast<size_t>(ends_[static_cast<size_t>(found)])]});
        at += length;
    }
    return hits;
}
