/*
 * Judges whether UTF-8 names fit the script of a one-byte code page. scriptOf works out, once for
 * all table rows on its first call, which script most letters among bytes 0x80 to 0xFF decode to.
 * readsAs then walks a name code point by code point, remembering the kind of the previous letter
 * in the current word.
 */
#include "base/text/NameScript.h"

#include <map>
#include <memory>
#include <string>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "base/text/StringEncoding.h"

namespace NameScript {

namespace {

// Let through among the non-letters, beside digits and punctuation.
constexpr char32_t kNumeroSign = 0x2116;

bool isOneByte(uint64_t encoding)
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
        ucnv_open(StringEncoding::converterName(encoding).c_str(), &err), &ucnv_close);
    return U_SUCCESS(err) && converter && ucnv_getMaxCharSize(converter.get()) == 1;
}

std::optional<int32_t> findScript(uint64_t encoding)
{
    // Encodings that do not read ASCII as itself, or that need more than one byte for a character,
    // get no script.
    if (!StringEncoding::readsAsciiAsAscii(encoding) || !isOneByte(encoding))
        return std::nullopt;
    std::map<int32_t, int> letters;
    // Each high byte is decoded alone, and only the first code point it yields is judged.
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        const uint8_t one = static_cast<uint8_t>(byte);
        const std::optional<std::string> text = StringEncoding::decode(&one, 1, encoding);
        if (!text)
            continue;
        int32_t at = 0;
        UChar32 c;
        U8_NEXT(text->data(), at, static_cast<int32_t>(text->size()), c);
        UErrorCode err = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &err);
        // Common and inherited characters belong to no single script, so they never vote.
        if (u_isalpha(c) && U_SUCCESS(err) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
            ++letters[script];
    }
    std::optional<int32_t> most;
    // Strict greater-than keeps the first of equal counts, so a tie goes to the smaller script
    // code in the ordered map.
    for (const auto& [script, count] : letters)
        if (!most || count > letters[*most])
            most = script;
    return most;
}

enum class Letter { None, Ascii, Script };

} // namespace

std::optional<int32_t> scriptOf(uint64_t encoding)
{
    // The table of encodings is fixed: every answer is worked out once.
    static const std::map<uint64_t, std::optional<int32_t>> scripts = [] {
        std::map<uint64_t, std::optional<int32_t>> found;
        for (const StringEncoding::Row& row : StringEncoding::table())
            found[row.encoding] = findScript(row.encoding);
        return found;
    }();
    const auto found = scripts.find(encoding);
    return found == scripts.end() ? std::nullopt : found->second;
}

bool readsAs(std::string_view name, int32_t script)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    Letter previous = Letter::None;
    bool previousIsLower = false;
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // An ill-formed UTF-8 sequence rejects the whole name.
        if (c < 0)
            return false;
        if (!u_isalpha(c)) {
            const bool allowed = c < 0x80 || u_isdigit(c) || c == kNumeroSign ||
                                 (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0;
            if (!allowed)
                return false;
            // A non-letter ends the word, so the next letter starts fresh.
            previous = Letter::None;
            continue;
        }
        Letter kind = Letter::Ascii;
        if (c >= 0x80) {
            UErrorCode err = U_ZERO_ERROR;
            const UScriptCode own = uscript_getScript(c, &err);
            if (U_FAILURE(err) || (own != script && own != USCRIPT_COMMON && own != USCRIPT_INHERITED))
                return false;
            kind = Letter::Script;
        }
        // Latin letters beyond ASCII sit in words of ASCII ones; letters of
        // another script do not.
        if (script != USCRIPT_LATIN && previous != Letter::None && previous != kind)
            return false;
        // For Latin, "aÉ" fails here, since a small ASCII letter comes before a capital beyond
        // ASCII; "Éa" passes.
        if (previous != Letter::None && previousIsLower && kind == Letter::Script && u_isupper(c))
            return false;
        previous = kind;
        previousIsLower = u_islower(c);
    }
    return true;
}

} // namespace NameScript
