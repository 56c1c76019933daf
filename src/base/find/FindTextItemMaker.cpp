/*
 * Collects one text's hits; items() then finds each hit's line through lineOf, copies each run of
 * equal lines once into a single shared block, and gives every item a pointer into that block,
 * emptying the maker afterwards.
 */
#include "base/find/FindTextItemMaker.h"

#include "base/find/FindTextInString.h"

#include <memory>

FindTextItemMaker::FindTextItemMaker(std::u16string_view text, std::u16string_view replacement)
    : text_(text), replacement_(replacement)
{
}

void FindTextItemMaker::add(FindRange hit, std::u16string replacedText)
{
    hits_.push_back(hit);
    replacedTexts_.push_back(std::move(replacedText));
}

FindRange FindTextItemMaker::lineOf(FindRange hit)
{
    // The cached line answers when the hit lies wholly inside it; otherwise both newlines are
    // searched outward from the hit.
    if (lineKnown_ && hit.location >= line_.location && hit.end() <= line_.end())
        return line_;
    const size_t start = FindTextInString::findPrevousNewLineOrFirst(text_, hit);
    const size_t end = FindTextInString::findNextNewLineOrEnd(text_, hit);
    const FindRange line{start, end - start};
    // Only the hit itself can put a newline between the bounds.
    lineKnown_ = text_.substr(hit.location, hit.length).find(u'\n') == std::u16string_view::npos;
    line_ = line;
    return line;
}

std::vector<FindTextItem> FindTextItemMaker::items()
{
    std::vector<FindRange> lines(hits_.size());
    size_t distinct = 0;
    for (size_t i = 0; i < hits_.size(); ++i) {
        lines[i] = lineOf(hits_[i]);
        // Lines are compared with the previous hit's only, so hits on lines A, A, B, A count three
        // copies, not two.
        if (i == 0 || lines[i] != lines[i - 1])
            ++distinct;
    }
    // Reserved whole, so that the lines never move while items point at them.
    auto block = std::make_shared<std::vector<std::u16string>>();
    block->reserve(distinct);
    std::vector<FindTextItem> items;
    items.reserve(hits_.size());
    // Per-hit replacements are used only when every hit brought one; otherwise each item copies
    // the common replacement.
    const bool ownReplacements = replacedTexts_.size() == hits_.size();
    FindTextItem::SharedLine line;
    for (size_t i = 0; i < hits_.size(); ++i) {
        if (i == 0 || lines[i] != lines[i - 1]) {
            block->emplace_back(text_.substr(lines[i].location, lines[i].length));
            // An aliasing shared_ptr: it points at this line but shares ownership of the whole
            // block, so any surviving item keeps all of its text's lines alive.
            line = FindTextItem::SharedLine(block, &block->back());
        }
        items.emplace_back(hits_[i], lines[i], line,
                           ownReplacements ? std::move(replacedTexts_[i]) : std::u16string(replacement_));
    }
    // Emptied so a later add starts a fresh set; the moved-from replacement strings are not read
    // again.
    hits_.clear();
    replacedTexts_.clear();
    return items;
}
