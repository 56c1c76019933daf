/*
 * Provides text helpers for syntax definitions: lower-casing through ICU with an ASCII shortcut,
 * Unicode white-space trimming, and line-end unification. None of them change their input. trim
 * returns a view into its argument.
 */
#include "syntax/SyntaxText.h"

#include "base/text/Utf16Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace SyntaxText {

namespace {

bool isAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

bool isWhiteSpaceAt(std::u16string_view text, size_t index)
{
    // Surrogates are never white space, so a unit test is enough.
    return u_isUWhiteSpace(text[index]);
}

} // namespace

std::u16string lowerCase(std::u16string_view text)
{
    // ASCII lowering never changes the length and needs no locale, so it is done on a copy without
    // ICU.
    if (isAscii(text)) {
        std::u16string lower(text);
        for (char16_t& unit : lower)
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit - u'A' + u'a');
        return lower;
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = static_cast<int32_t>(text.size());
    // Eight spare units let most texts lower in one call. Lowering can lengthen text: U+0130
    // becomes two units. On overflow the call is retried with the exact size ICU reports.
    std::u16string lower(text.size() + 8, u'\0');
    int32_t needed = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), text.data(), length, "",
                                  &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        lower.assign(static_cast<size_t>(needed), u'\0');
        needed = u_strToLower(lower.data(), needed, text.data(), length, "", &status);
    }
    // On failure the text comes back unchanged rather than partly lowered.
    if (U_FAILURE(status))
        return std::u16string(text);
    lower.resize(static_cast<size_t>(needed));
    return lower;
}

std::string lowerCaseUtf8(std::string_view text)
{
    if (std::optional<std::u16string> wide = Utf16Text::fromUtf8(text))
        return Utf16Text::toUtf8(lowerCase(*wide));
    // When the text is not valid UTF-8, only the bytes 'A' to 'Z' are lowered; bytes of 0x80 and
    // above fall outside that range and stay as they are.
    std::string lower(text);
    for (char& byte : lower)
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    return lower;
}

std::u16string_view trim(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhiteSpaceAt(text, begin))
        ++begin;
    while (end > begin && isWhiteSpaceAt(text, end - 1))
        --end;
    return text.substr(begin, end - begin);
}

std::u16string unifyLineEnds(std::u16string_view text)
{
    std::u16string unified;
    unified.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            unified.push_back(text[i]);
            continue;
        }
        // Example: "a\r\nb\rc" becomes "a\nb\nc": the CR of a pair is written as LF, and its LF is
        // skipped.
        unified.push_back(u'\n');
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    return unified;
}

} // namespace SyntaxText
