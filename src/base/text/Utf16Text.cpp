/*
 * Converts UTF-16 to UTF-8 and back through ICU, and orders UTF-16 texts by case fold. Each
 * conversion sizes its buffer for the worst case, lets ICU fill it in one call, and trims it to
 * the count ICU reports.
 */
#include "base/text/Utf16Text.h"

#include <climits>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace Utf16Text {

namespace {

// ICU counts lengths in int32_t; longer texts are refused rather than cut.
bool fitsIcu(size_t length) { return length <= static_cast<size_t>(INT32_MAX) / 3; }

// Shared by both UTF-8 conversions: substitute chooses between writing U+FFFD for an unpaired
// surrogate and failing on it.
std::optional<std::string> convert(std::u16string_view text, bool substitute)
{
    if (text.empty())
        return std::string();
    // The bound keeps text.size() * 3, the buffer size below, within int32_t.
    if (!fitsIcu(text.size()))
        return std::nullopt;
    // No unit needs more than three bytes, and a surrogate pair needs only four for its two units,
    // so this always fits; "é" gets 3 bytes, trimmed to 2.
    std::string out(text.size() * 3, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (substitute)
        u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, text.data(),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    else
        u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, text.data(),
                    static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<size_t>(written));
    return out;
}

} // namespace

// A text that is too long, or any ICU failure, gives an empty string.
std::string toUtf8(std::u16string_view text) { return convert(text, true).value_or(std::string()); }

std::optional<std::string> toUtf8Exactly(std::u16string_view text) { return convert(text, false); }

std::optional<std::u16string> fromUtf8(std::string_view bytes)
{
    if (bytes.empty())
        return std::u16string();
    if (!fitsIcu(bytes.size()))
        return std::nullopt;
    // Each byte yields at most one unit: a four-byte emoji becomes two units.
    std::u16string out(bytes.size(), u'\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &written, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<size_t>(written));
    return out;
}

int caseInsensitiveCompare(std::u16string_view a, std::u16string_view b)
{
    // Beyond ICU's int32_t lengths this falls back to plain unit order, which does not fold case.
    if (a.size() > INT32_MAX || b.size() > INT32_MAX)
        return a < b ? -1 : (b < a ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                           static_cast<int32_t>(b.size()),
                                           U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace Utf16Text
