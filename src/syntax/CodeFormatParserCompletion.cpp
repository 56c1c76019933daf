// The base answers to a source editor's completion questions, read from the
// last scan's lists.

#include "syntax/CodeFormatParser.h"

#include "syntax/CodeKeywordItem.h"
#include "syntax/ICodeEditor.h"
#include "syntax/StxParser.h"
#include "syntax/SyntaxText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

// Gives true when any item's range overlaps or meets `range` at either end, with both ends
// inclusive; an empty list gives false.
bool CodeFormatParser::isRangeInItems(platform::Range range, const CodeRangeList& items)
{
    // Touching counts: a cursor right after a comment is still in it.
    return std::any_of(items.begin(), items.end(), [range](const std::shared_ptr<ICodeRange>& item) {
        const platform::Range found = item->range();
        // Worked case: an item at 4 with length 6 ends at 10, and a cursor range {10, 0} gives 4
        // <= 10 and 10 >= 10, so it matches.
        return found.location <= range.end() && found.end() >= range.location;
    });
}

bool CodeFormatParser::isCurrentOffsetInComment(platform::Range range) const
{
    return isRangeInItems(range, lineComment1Items_) || isRangeInItems(range, lineComment2Items_) ||
           isRangeInItems(range, multilineComment1Items_) || isRangeInItems(range, multilineComment2Items_);
}

bool CodeFormatParser::isCurrentOffsetInQuote(platform::Range range) const
{
    return isRangeInItems(range, quotetion1Items_) || isRangeInItems(range, quotetion2Items_);
}

bool CodeFormatParser::isCurrentOffsetInOther(platform::Range range) const
{
    return isRangeInItems(range, otherPatternItems_);
}

bool CodeFormatParser::isCurrentOffsetNoSuggest(platform::Range range) const
{
    // Suggestions are held back inside comments, inside quoted strings, and inside spans from the
    // other-pattern list.
    return isCurrentOffsetInComment(range) || isCurrentOffsetInQuote(range) || isCurrentOffsetInOther(range);
}

bool CodeFormatParser::isCanLoadSuggestItems(SuggestFields* fields, const std::u16string& lastInputString,
                                             platform::Range selRange, int64_t* stxFieldType)
{
    (void)fields, (void)stxFieldType;
    // Empty input never loads suggestions.
    if (lastInputString.empty())
        return false;
    // The last typed character, read as a code point.
    size_t index = lastInputString.size();
    UChar32 last = 0;
    // U16_PREV steps back over a whole surrogate pair, so a character outside the basic plane is
    // read as one code point.
    U16_PREV(lastInputString.data(), 0, index, last);
    // Only an underscore, a minus sign, or a letter or digit as ICU classes it counts. Typing a
    // space or other punctuation gives false.
    const bool wordCharacter = last == U'_' || last == U'-' || u_isalnum(last);
    return wordCharacter && !isCurrentOffsetNoSuggest(selRange);
}

std::vector<std::u16string> CodeFormatParser::searchText(const std::u16string& text, const std::u16string& tail)
{
    // The short form leaves attributes empty and uses FieldAny, so it searches every keyword
    // group.
    return searchText(text, tail, SuggestFields{}, FieldAny);
}

std::vector<std::u16string> CodeFormatParser::searchText(const std::u16string& text, const std::u16string& tail,
                                                         const SuggestFields& attributes, int64_t stxFieldType)
{
    (void)tail, (void)attributes;
    std::vector<std::u16string> results;
    // Empty text or no syntax parser gives an empty list.
    if (text.empty() || !stxParser_)
        return results;
    const auto& groups = stxParser_->keywordItems();
    std::vector<std::shared_ptr<const CodeKeywordItem>> chosen;
    if (stxFieldType != FieldAny)
        std::copy_if(groups.begin(), groups.end(), std::back_inserter(chosen),
                     [stxFieldType](const auto& group) { return group->keywordType() == stxFieldType; });
    searchText(SyntaxText::lowerCase(text), stxFieldType, results, chosen.empty() ? groups : chosen);
    return results;
}

void CodeFormatParser::searchText(const std::u16string& lowerText, int64_t stxFieldType,
                                  std::vector<std::u16string>& results,
                                  const std::vector<std::shared_ptr<const CodeKeywordItem>>& keywordItems)
{
    (void)stxFieldType;
    for (const auto& group : keywordItems) {
        const auto& keywords = group->keywords();
        const auto& lower = group->keywordsCaseOptions();
        // Keywords and their lowercase forms are parallel lists, and the loop stops at the shorter
        // one. A match adds the keyword as stored, so the prefix "fun" finds the lowercase
        // "function" and adds its stored form. Results keep group order, and a keyword in two
        // groups is added twice.
        for (size_t i = 0; i < keywords.size() && i < lower.size(); ++i)
            if (std::u16string_view(lower[i]).starts_with(lowerText))
                results.push_back(keywords[i]);
    }
}

void CodeFormatParser::loadSuggestItems(ICodeEditor& editor)
{
    // The timer is started before the editor is asked to load its items.
    editor.onStartTimer();
    editor.onLoadSuggestItems(false);
}
