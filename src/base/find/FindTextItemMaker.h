#pragma once
// Turns the hits of one text, given in text order, into items that carry
// their lines (from the "\n" before the hit to the "\n" after it). Items of
// one line share one copy of it, and the lines of one text live in one
// shared block: a text with many hits costs an allocation per line, not
// two per hit, and its items are freed together (an item kept alone keeps
// its text's lines alive).

#include "base/find/FindRange.h"
#include "base/find/FindTextItem.h"

#include <string>
#include <string_view>
#include <vector>

class FindTextItemMaker {
public:
    // `replacement` is every item's replacedText unless hits bring their own.
    FindTextItemMaker(std::u16string_view text, std::u16string_view replacement);

    void add(FindRange hit) { hits_.push_back(hit); }
    // Hits added so bring their own replacedText: all of them or none.
    void add(FindRange hit, std::u16string replacedText);
    // Nothing to add after: the hits are consumed.
    std::vector<FindTextItem> items();

private:
    // The line that holds the hit, for hits met in text order.
    FindRange lineOf(FindRange hit);

    std::u16string_view text_;
    std::u16string_view replacement_;
    std::vector<FindRange> hits_;
    std::vector<std::u16string> replacedTexts_;
    // The last line found, while no newline stands inside it: a later hit
    // inside it is on it without a search for its newlines, which keeps a
    // long line with many hits linear.
    FindRange line_;
    bool lineKnown_ = false;
};
