/*
 * Scans HTML text into element, comment and embedded-block records and can strip them out again.
 * parserDetail repeats scanTurn until lastIndex_. Each turn skips plain text to the next "<" (or
 * an embedded-Ruby "%" line when the container type is "rb"), then tries other start patterns,
 * comments, start tags, end tags and other patterns in that order. The results feed
 * sortedAllElementsRange, whose merged ranges replaceAllElementsWithEmpty cuts out to leave the
 * text outside tags.
 */
#include "syntax/HtmlFormatParser.h"

#include "base/text/Utf16Text.h"

#include <algorithm>

platform::Range HtmlFormatParser::scanElementName()
{
    // Tag names end at the definition's delimiters.
    return CodeFormatParser::scanElementName([this](char16_t c) { return isDeliterChar(c); });
}

// --- the main loop ----------------------------------------------------------------------

void HtmlFormatParser::parserDetail()
{
    while (currentIndex_ < lastIndex_) {
        const int64_t turnStart = currentIndex_;
        scanTurn();
        // A turn that found nothing moves on, so no text holds the loop.
        if (currentIndex_ <= turnStart) {
            // Rewinds first in case the turn moved backwards, then steps one character and skips
            // text.
            currentIndex_ = turnStart;
            advanceOneCharacter();
            skipTextNoRetrun();
        }
    }
}

void HtmlFormatParser::scanTurn()
{
    const char16_t c = skipWhiteChar();
    if (c == 0)
        return;
    // Plain text is skipped in one go up to the next "<" or, in Ruby containers, the next "%"
    // line.
    if (c != u'<' && !isErbLineAt(currentIndex_)) {
        skipTextNoRetrun();
        return;
    }
    const int64_t start = currentIndex_;
    // An embedded-Ruby "%" line moves on without answering YES: the next
    // turn starts where it ended.
    if (scanOtherStartPattern() || currentIndex_ != start)
        return;
    platform::Range found;
    // The assignment inside the test keeps the range for the branch; a zero length means no
    // comment here, and the next test runs.
    if (isMultilineComment1_ && (found = scanMultilineComment1()).length) {
        // A directive comment opens with a number sign ("<!--#include").
        if (!isCheckIncludFile() || !checkIncludFile(found, [](char16_t ch) { return ch == u'#'; }))
            addRangeToMultiline1Items(found);
        return;
    }
    if (isMultilineComment2_ && (found = scanMultilineComment2()).length) {
        addRangeToMultiline2Items(found);
        return;
    }
    // Tried in order: start tag, end tag, then other patterns; the first that answers yes ends the
    // turn.
    if (scanHtmlElement() || skipEndNode() || scanOtherPattern())
        return;
    // A "<" that nothing recognised is passed over as text.
    advanceOneCharacter();
    skipTextNoRetrun();
}

bool HtmlFormatParser::isErbLineAt(int64_t index) const
{
    // True only at the start of the scanned range or just after a line end, e.g. "% if x" opening
    // a line.
    return formatInContainsType_ == "rb" && currentCharStatic(index) == u'%' &&
           (index == originIndex_ || isLineEnd(previousOneChar(index)));
}

void HtmlFormatParser::skipTextNoRetrun()
{
    // Outside Ruby containers a plain search for "<", limited to lastIndex_, is enough; with none
    // left the position jumps to lastIndex_.
    if (formatInContainsType_ != "rb") {
        const std::u16string_view range = text().substr(0, static_cast<size_t>(lastIndex_));
        const size_t next = range.find(u'<', static_cast<size_t>(currentIndex_));
        currentIndex_ = next == std::u16string_view::npos ? lastIndex_ : static_cast<int64_t>(next);
        return;
    }
    // Ruby containers need the per-character test, since a "%" line also stops the skip.
    while (currentIndex_ < lastIndex_ && chars_[currentIndex_] != u'<' && !isErbLineAt(currentIndex_))
        ++currentIndex_;
}

platform::Range HtmlFormatParser::skipText()
{
    const int64_t start = currentIndex_;
    skipTextNoRetrun();
    // Example: starting at 4 and stopping at a "<" at 9 gives {4, 5}.
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
}

// --- tags of other shapes ---------------------------------------------------------------

bool HtmlFormatParser::checkIncludFile(platform::Range comment, const CharCondition& eleBlock)
{
    // inside is the first unit after the opening marker and closing the first unit of the closing
    // marker; e.g. "<!--#x-->" at 0 with markers "<!--" and "-->" gives inside 4 and closing 6.
    const int64_t inside = static_cast<int64_t>(comment.location + signSets_->commentOn.size());
    const int64_t closing = static_cast<int64_t>(comment.end()) - static_cast<int64_t>(signSets_->commentOff.size());
    // An empty body, or one not opening with the required character, is not a directive.
    if (inside >= closing || !eleBlock(chars_[inside]))
        return false;
    // The tag scan takes the comment's last opening character as its "<".
    currentIndex_ = inside - 1;
    std::shared_ptr<CodeElement> element = scanHtmlElementWithCondition(closing);
    // Whatever the tag scan did, the position ends after the whole comment.
    currentIndex_ = static_cast<int64_t>(comment.end());
    if (!element)
        return false;
    // The element spans the whole comment, so removing it removes the comment too.
    element->setFullRange(comment);
    elementItems_.push_back(std::move(element));
    return true;
}

bool HtmlFormatParser::skipEndNode()
{
    const int64_t open = currentIndex_;
    if (currentCharStatic() != u'<')
        return false;
    ++currentIndex_;
    if (skipWhiteChar() != u'/') {
        // Not an end tag: rewinds to the "<" so the next test sees it.
        currentIndex_ = open;
        return false;
    }
    ++currentIndex_;
    skipWhiteChar();
    const platform::Range name = scanElementName();
    // A "</" with no name or no ">" after it still counts as handled, leaving the position where
    // the read stopped; no element is recorded.
    if (name.length == 0 || skipWhiteChar() != u'>')
        return true;
    ++currentIndex_;
    std::shared_ptr<CodeElement> element = CodeElement::instanceWithRange(name, CodeElement::EndTag);
    // The full range runs from "<" to past ">": "</p >" at 10 gives {10, 5}, while range holds
    // only "p".
    element->setFullRange(platform::Range{static_cast<uint64_t>(open), static_cast<uint64_t>(currentIndex_ - open)});
    elementItems_.push_back(std::move(element));
    return true;
}

bool HtmlFormatParser::skipNotHtmlNode()
{
    if (currentCharStatic() != u'<')
        return false;
    ++currentIndex_;
    skipDeliterChar();
    CodeRangeList names;
    CodeRangeList quotes;
    while (skipToElementAttribute()) {
        const int64_t turnStart = currentIndex_;
        // A bare quoted value is kept as an attribute value with no name.
        if (currentCharStatic() == u'"') {
            quotes.push_back(
                CodeElement::instanceWithRange(scanQuoteWithChar(u'"', true), CodeElement::AttributeValue));
        } else if (std::shared_ptr<CodeElement> attribute = scanElementAttributes()) {
            if (attribute->value())
                quotes.push_back(attribute->value());
            // A name is kept only when it has a value or is longer than one character.
            if (attribute->value() || attribute->range().length > 1)
                names.push_back(std::move(attribute));
        }
        // Forces progress when neither branch consumed anything.
        if (currentIndex_ == turnStart)
            advanceOneCharacter();
    }
    // Names go into the first keyword group, which is made if none exists yet.
    if (keywordsItems_.empty())
        keywordsItems_.emplace_back();
    keywordsItems_.front().insert(keywordsItems_.front().end(), names.begin(), names.end());
    quotetion1Items_.insert(quotetion1Items_.end(), quotes.begin(), quotes.end());
    return true;
}

// --- results ----------------------------------------------------------------------------

std::vector<platform::Range> HtmlFormatParser::sortedAllElementsRange() const
{
    const uint64_t length = static_cast<uint64_t>(textLength_);
    std::vector<platform::Range> ranges;
    const auto add = [&ranges, length](platform::Range range) {
        // Each range is clipped to the text length and empty ones are dropped, so none reaches
        // past the end.
        range = platform::clipped(range, length);
        if (range.length > 0)
            ranges.push_back(range);
    };
    for (const auto& element : elementItems_)
        add(element->fullRange());
    for (const EmbeddedBlock& block : embeddedBlocks_)
        add(block.visibleRange);
    for (const auto& comment : multilineComment1Items_)
        add(comment->range());
    std::sort(ranges.begin(), ranges.end(),
              [](const platform::Range& a, const platform::Range& b) { return a.location < b.location; });
    // Ranges may overlap (a tag inside an embedded scanner's range): merged,
    // each unit is removed once.
    std::vector<platform::Range> merged;
    for (const platform::Range& range : ranges) {
        // Touching or overlapping ranges merge: {0, 5} and {3, 4} become {0, 7}, and {0, 5} with
        // {5, 2} become {0, 7} too.
        if (!merged.empty() && range.location <= merged.back().end()) {
            const uint64_t end = std::max(merged.back().end(), range.end());
            merged.back().length = end - merged.back().location;
        } else {
            merged.push_back(range);
        }
    }
    // Returned last-first; replaceAllElementsWithEmpty walks them back to front, so it sees them
    // in text order.
    std::reverse(merged.begin(), merged.end());
    return merged;
}

std::u16string HtmlFormatParser::replaceAllElementsWithEmpty(const std::vector<platform::Range>& ranges) const
{
    const std::u16string_view all = text();
    std::u16string kept;
    kept.reserve(all.size());
    uint64_t from = 0;
    // Example: a 10-unit text with ranges {2, 3} and {7, 1} keeps units 0-1, 5-6 and 8-9.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const platform::Range range = platform::clipped(*it, all.size());
        // A range starting inside text already removed is skipped whole.
        if (range.location < from)
            continue;
        kept.append(all.substr(from, range.location - from));
        from = range.end();
    }
    kept.append(all.substr(std::min<uint64_t>(from, all.size())));
    return kept;
}

std::u16string HtmlFormatParser::getHtmlText() const
{
    return replaceAllElementsWithEmpty(sortedAllElementsRange());
}

std::shared_ptr<CodeElement> HtmlFormatParser::findFirstElementByName(std::u16string_view name) const
{
    for (const auto& element : elementItems_)
        if (element->type() == CodeElement::StartTag &&
            Utf16Text::caseInsensitiveCompare(currentRange(element->range()), name) == 0)
            return element;
    return nullptr;
}
