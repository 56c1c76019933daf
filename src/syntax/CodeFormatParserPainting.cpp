// Painting the last scan's lists onto a text storage, and the colour tables.

#include "syntax/CodeFormatParser.h"

#include "syntax/ColorUtils.h"

#include <unicode/regex.h>

// Each colour getter builds its colour from fixed RGB components on every call and keeps no state;
// the *Attributes() getters used by paint are separate from these.
platform::Color CodeFormatParser::commentColor()
{
    return ColorUtils::colorFromRGB(20, 180, 20);
}

platform::Color CodeFormatParser::quotetionColor()
{
    return ColorUtils::colorFromRGB(240, 0, 160);
}

platform::Color CodeFormatParser::keywordsColor()
{
    return ColorUtils::colorFromRGB(60, 60, 250);
}

platform::Color CodeFormatParser::attributesColor()
{
    return ColorUtils::colorFromRGB(138, 43, 226);
}

platform::Color CodeFormatParser::otherColor()
{
    return ColorUtils::colorFromRGB(220, 20, 180);
}

void CodeFormatParser::setTextAttributes(platform::TextStorage& target, const CodeRangeList& items,
                                         const platform::TextAttributes& attributes)
{
    // Each item's range gets the same attributes, in list order, so a later item overlapping an
    // earlier one overwrites it there; an empty list leaves target untouched.
    for (const auto& item : items)
        target.setAttributes(attributes, item->range());
}

void CodeFormatParser::setTextAttributesToStorage(const CodeRangeList& items,
                                                  const platform::TextAttributes& attributes)
{
    // With no storage attached the call does nothing, so callers need not check textStorage_
    // themselves.
    if (textStorage_)
        setTextAttributes(*textStorage_, items, attributes);
}

void CodeFormatParser::setOtherAttributesToTextStorage(const platform::TextAttributes& attributes)
{
    if (textStorage_)
        setOtherAttributes(attributes, *textStorage_);
}

void CodeFormatParser::addAttributesToTextStorage()
{
    // Paints into this parser's own storage; embedded parsers are then sent to their own storages
    // too, through the ownStorage branch in paint.
    if (textStorage_)
        paint(*textStorage_, true);
}

void CodeFormatParser::parserDetailEnd(platform::TextStorage& target)
{
    // Paints into a caller's storage rather than textStorage_, and embedded parsers are painted
    // into that same target.
    paint(target, false);
}

// Later steps win where ranges overlap; text outside every list is left as
// it was.
void CodeFormatParser::paint(platform::TextStorage& target, bool ownStorage)
{
    // Comment lists go first, then quotes, keywords and attributes, so, for example, a keyword
    // range lying inside a comment range ends up with keyword attributes.
    const platform::TextAttributes comment = commentAttributes();
    for (const CodeRangeList* list :
         {&lineComment1Items_, &lineComment2Items_, &multilineComment1Items_, &multilineComment2Items_})
        setTextAttributes(target, *list, comment);
    const platform::TextAttributes quote = quotetionAttributes();
    setTextAttributes(target, quotetion1Items_, quote);
    setTextAttributes(target, quotetion2Items_, quote);
    const platform::TextAttributes keyword = keywordAttributes();
    for (const CodeRangeList& list : keywordsItems_)
        setTextAttributes(target, list, keyword);
    setTextAttributes(target, attributesItems_, attributesAttributes());
    // Both branches paint defaultAttributes through setOtherAttributes; the own-storage branch
    // repeats the null check on textStorage_.
    if (ownStorage)
        setOtherAttributesToTextStorage(defaultAttributes());
    else
        setOtherAttributes(defaultAttributes(), target);
    // Embedded blocks are painted after the host's lists, so their attributes win over the host's
    // for text they share. embeddedParser returns a new owner each pass, destroyed at the end of
    // the loop body; a null result skips that block.
    for (size_t i = 0; i < embeddedBlocks_.size(); ++i) {
        const std::unique_ptr<CodeFormatParser> embedded = embeddedParser(i);
        if (!embedded)
            continue;
        if (ownStorage)
            embedded->addAttributesToTextStorage();
        else
            embedded->parserDetailEnd(target);
    }
}

namespace {

// Calls paintGroup(group index, range) for every match's groups that took
// part; a pattern that does not compile matches nothing.
template <class PaintGroup>
void forEachMatch(const std::u16string& regex, std::u16string_view text, PaintGroup paintGroup)
{
    UErrorCode status = U_ZERO_ERROR;
    // The read-only aliasing UnicodeString constructor borrows regex's buffer, so regex must stay
    // alive while the matcher is used; a compile error ends the call before any paint.
    const icu::UnicodeString pattern(false, regex.data(), static_cast<int32_t>(regex.size()));
    icu::RegexMatcher matcher(pattern, 0, status);
    if (U_FAILURE(status))
        return;
    // The input aliases text's buffer as well, and ranges are reported in UTF-16 units from text's
    // start.
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    matcher.reset(input);
    // Group 0, the whole match, is never passed on. A group that took no part reports start -1 and
    // is skipped: with "(a)|(b)" on "b", group 1 is skipped and group 2 gets {0, 1}. Any ICU error
    // stops the whole scan.
    while (matcher.find(status) && U_SUCCESS(status)) {
        for (int32_t group = 1; group <= matcher.groupCount(); ++group) {
            const int32_t start = matcher.start(group, status);
            const int32_t end = matcher.end(group, status);
            if (U_FAILURE(status))
                return;
            if (start >= 0 && end >= start)
                paintGroup(group, platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(end - start)},
                           matcher.groupCount());
        }
    }
}

} // namespace

void CodeFormatParser::changeAttributesString(platform::TextStorage& target, const std::u16string& regex,
                                              const std::vector<platform::TextAttributes>& attributesItems,
                                              std::u16string_view text)
{
    // Group n takes attributesItems[n - 1]; groups past the vector's end stay unpainted, so three
    // groups with two attribute sets paint only groups 1 and 2.
    forEachMatch(regex, text, [&](int32_t group, platform::Range range, int32_t) {
        if (static_cast<size_t>(group) <= attributesItems.size())
            target.setAttributes(attributesItems[static_cast<size_t>(group - 1)], range);
    });
}

void CodeFormatParser::changeAttributesString(platform::TextStorage& target, const std::vector<std::u16string>& regexs,
                                              const platform::TextAttributes& attributes, std::u16string_view text)
{
    for (const std::u16string& regex : regexs)
        forEachMatch(regex, text, [&](int32_t group, platform::Range range, int32_t groups) {
            // Only each pattern's last capture group is painted: "(\.)(\w+)" paints the word but
            // not the dot, and a pattern with no group paints nothing. Later patterns overwrite
            // earlier ones where they overlap.
            if (group == groups)
                target.setAttributes(attributes, range);
        });
}
