/*
 * Look-backs the script scanners share to tell a regular expression from a division: step back
 * over blanks, test the code point found there, and only then scan the "/" literal. Letters and
 * digits follow ICU's Unicode classes.
 */
#include "syntax/ScriptPatterns.h"

#include "syntax/CodeFormatParser.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace ScriptPatterns {

bool isOpener(char32_t c)
{
    switch (c) {
    case 0:
    case U'\n':
    case U'\r':
    case U'(':
    case U',':
    case U':':
    case U';':
    case U'=':
    case U'?':
        return true;
    default:
        return false;
    }
}

std::u16string_view rest(const CodeFormatParser& parser)
{
    const int64_t from = parser.currentIndex();
    // max keeps the view empty rather than reversed once the position is past lastIndex.
    const int64_t to = std::max(from, parser.lastIndex());
    return parser.text().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

char32_t codePointBefore(const CodeFormatParser& parser, int64_t index)
{
    const std::u16string_view text = parser.text();
    // Nothing before originIndex counts, so the range start reads as 0, which isOpener accepts.
    if (index <= parser.originIndex() || index > static_cast<int64_t>(text.size()))
        return 0;
    const char16_t unit = text[static_cast<size_t>(index - 1)];
    // A trail unit pairs with the lead before it only when that lead is inside the range;
    // otherwise the lone unit is returned.
    if (U16_IS_TRAIL(unit) && index - 2 >= parser.originIndex() && U16_IS_LEAD(text[static_cast<size_t>(index - 2)]))
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(text[static_cast<size_t>(index - 2)], unit));
    return unit;
}

bool isLetter(char32_t c)
{
    return u_isalpha(static_cast<UChar32>(c));
}

bool isLetterOrDigit(char32_t c)
{
    return u_isalnum(static_cast<UChar32>(c));
}

platform::Range scanSlashLiteral(CodeFormatParser& parser, bool (*opensAfter)(char32_t visible))
{
    const int64_t start = parser.currentIndex();
    if (parser.currentCharStatic() != u'/')
        return {};
    int64_t visibleEnd = start;
    while (visibleEnd > parser.originIndex() &&
           CodeFormatParser::whiteSpaceCharset()[parser.text()[static_cast<size_t>(visibleEnd - 1)]])
        --visibleEnd;
    // For "x = /a/", the walk skips the space and tests "=".
    if (!opensAfter(codePointBefore(parser, visibleEnd)))
        return {};
    const platform::Range literal = parser.scanQuoteWithChar(u'/', false);
    // When no literal is found, the position returns to the "/".
    if (literal.length == 0)
        parser.setCurrentIndex(start);
    return literal;
}

} // namespace ScriptPatterns
