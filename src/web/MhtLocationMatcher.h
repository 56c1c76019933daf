#pragma once
// Finds many locations in a text at once: at each place, the longest
// location that starts there, in time linear in the text and the locations
// together, however the locations resemble each other. Style sheets of a web
// archive are searched for every picture's location with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MhtLocationMatcher {
public:
    // Adds a location with its value; an empty one or one already added is
    // ignored (the first value of a location wins).
    void add(std::u16string_view location, size_t value);

    struct Hit {
        size_t at;
        size_t length;
        size_t value;
    };
    // Hits from the left, none overlapping: at each place the longest
    // location starting there is taken and the search goes on after it.
    std::vector<Hit> find(std::u16string_view text);

private:
    // The locations are kept reversed, so that reading the text backwards
    // the longest location starting at a place is the deepest one ending
    // the read: one look-up per place.
    struct Node {
        int32_t fail = 0;
        // This node's location when it ends one, else the longest location
        // ending here through the failure links; -1 for none.
        int32_t output = -1;
        int32_t depth = 0;
    };
    int32_t child(int32_t node, char16_t unit) const;
    void build();

    std::vector<Node> nodes_{Node{}};
    std::unordered_map<uint64_t, int32_t> children_;
    std::vector<size_t> values_;
    std::vector<int32_t> ends_; // per node: the location ending exactly here, or -1
    bool built_ = false;
};
