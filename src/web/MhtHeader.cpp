/*
 * Turns MIME header text into maps: splitHeader cuts lines, joins continuation lines onto the
 * previous header and decodes each value with decodeEW, while parseValue splits parameter lists
 * and then folds RFC 2231 names into their base names through decodeRFC2231 and joinedPieces.
 * Every named charset is decoded through decodeText, which gives nothing for an unknown name, and
 * each caller picks its own fallback.
 */
#include "web/MhtHeader.h"

#include "base/text/StringEncoding.h"
#include "base/text/StringExtension.h"
#include "base/text/StringUtil.h"
#include "web/MhtCoding.h"

#include <algorithm>
#include <cctype>

namespace MhtHeader {

namespace {

// "charset'language'rest" split; nothing when the value lacks the prefix.
struct Extended {
    std::string charset;
    // rest views the text passed to splitExtended, so it is valid only while that text lives.
    std::string_view rest;
};

std::optional<Extended> splitExtended(std::string_view value)
{
    const size_t first = value.find('\'');
    // The charset must be non-empty and something must follow the second apostrophe; the language
    // between is dropped: "utf-8''a%20b" gives charset "utf-8" and rest "a%20b", while "''abc"
    // gives nothing.
    if (first == std::string_view::npos || first == 0)
        return std::nullopt;
    const size_t second = value.find('\'', first + 1);
    if (second == std::string_view::npos || second + 1 >= value.size())
        return std::nullopt;
    return Extended {std::string(value.substr(0, first)), value.substr(second + 1)};
}

// The pieces base*0, base*1, ... joined: plain pieces as they stand, starred
// ones percent-decoded, all bytes then decoded in the charset that the first
// starred piece names. Joining the bytes first keeps a character whose
// escapes straddle two pieces whole.
std::string joinedPieces(const ParameterMap& map, const std::string& base)
{
    std::string bytes;
    std::string charset;
    // Pieces are read from 0 upward and the first missing number ends the join, so a gap drops
    // every later piece; a plain piece is taken over a starred one of the same number.
    for (size_t n = 0;; ++n) {
        const std::string name = base + "*" + std::to_string(n);
        if (const auto plain = map.find(name); plain != map.end()) {
            bytes += plain->second;
            continue;
        }
        const auto starred = map.find(name + "*");
        if (starred == map.end())
            break;
        std::string_view value = starred->second;
        if (n == 0) {
            if (const auto extended = splitExtended(value)) {
                charset = extended->charset;
                value = extended->rest;
            }
        }
        bytes += MhtCoding::unescape(value);
    }
    if (!charset.empty())
        if (auto text = decodeText(bytes, charset))
            return *text;
    return StringUtil::toValidUtf8(bytes);
}

} // namespace

std::string lowerCased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset)
{
    const uint64_t encoding = StringEncoding::encodingForName(charset);
    if (encoding == StringEncoding::kNoStringEncoding)
        return std::nullopt;
    return StringEncoding::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding);
}

void setValueDecodeWithName(HeaderMap& map, std::string_view name, std::string_view value)
{
    map[lowerCased(name)] = decodeEW(StringExtension::trim(value));
}

HeaderMap splitHeader(std::string_view header)
{
    HeaderMap map;
    std::string lastKey;
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string_view line = header.substr(start, end - start);
        start = end + 1;
        // A CRLF pair is consumed as one line end; a lone CR or LF ends a line by itself.
        if (end + 1 < header.size() && header[end] == '\r' && header[end + 1] == '\n')
            ++start;

        const bool folded = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        const size_t colon = line.find(':');
        // The folded test comes first, so an indented line holding ":" still continues the
        // previous value; continuation text before any header is dropped, and an empty line is
        // skipped.
        if (folded || colon == std::string_view::npos) {
            const std::string piece = StringExtension::trim(line);
            if (!lastKey.empty() && !piece.empty())
                map[lastKey] += decodeEW(piece);
            continue;
        }
        const std::string name = StringExtension::trim(line.substr(0, colon));
        // A line with an empty name is skipped without changing lastKey, so later continuations
        // still go to the header before it.
        if (name.empty())
            continue;
        lastKey = lowerCased(name);
        setValueDecodeWithName(map, lastKey, line.substr(colon + 1));
    }
    return map;
}

std::string decodeEW(std::string_view value)
{
    if (value.substr(0, 2) != "=?")
        return std::string(value);
    const size_t charsetEnd = value.find('?', 2);
    if (charsetEnd == std::string_view::npos)
        return std::string(value);
    const size_t letterEnd = value.find('?', charsetEnd + 1);
    if (letterEnd == std::string_view::npos)
        return std::string(value);
    // Example: "=?iso-8859-1?Q?a_b?= tail" gives charset "iso-8859-1", letter "Q" and text "a_b";
    // " tail" is not kept.
    const size_t textEnd = value.find("?=", letterEnd + 1);
    if (textEnd == std::string_view::npos)
        return std::string(value);

    // "charset*language" (RFC 2231 in RFC 2047 words): the language is not needed.
    std::string_view charset = value.substr(2, charsetEnd - 2);
    charset = charset.substr(0, charset.find('*'));
    const std::string_view letter = value.substr(charsetEnd + 1, letterEnd - charsetEnd - 1);
    const std::string_view text = value.substr(letterEnd + 1, textEnd - letterEnd - 1);
    std::string bytes;
    // The letter is matched as written: with "q" or "b" the text's bytes are decoded in the
    // charset as they stand.
    if (letter == "Q")
        bytes = MhtCoding::decodeQuotedPrintable(text, true);
    else if (letter == "B")
        bytes = MhtCoding::atob(text);
    else
        bytes = std::string(text);
    return decodeText(bytes, charset).value_or(std::string());
}

ParameterMap parseValue(std::string_view value, bool isMimeType)
{
    ParameterMap map;
    constexpr std::string_view separators = " \t;";
    size_t start = value.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        size_t end = value.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = value.size();
        const std::string_view token = value.substr(start, end - start);
        // Blanks, tabs and ";" all end a token, so a quoted value holding a space is cut in two.
        start = value.find_first_not_of(separators, end);

        const size_t equals = token.find('=');
        if (equals == std::string_view::npos) {
            // With isMimeType true a bare token without "/" is dropped; a later bare token
            // replaces an earlier one.
            if (token.find('/') != std::string_view::npos || !isMimeType)
                map["_"] = std::string(token);
            continue;
        }
        std::string_view parameter = token.substr(equals + 1);
        if (parameter.size() >= 2 && parameter.front() == parameter.back()
            && (parameter.front() == '"' || parameter.front() == '\''))
            parameter = parameter.substr(1, parameter.size() - 2);
        // The name ends at the first "=", so later "=" stay in the value; a repeated name keeps
        // its last value.
        map[std::string(token.substr(0, equals))] = std::string(parameter);
    }

    ParameterMap folded;
    for (const auto& [name, parameter] : map) {
        const size_t star = name.find('*');
        if (star == std::string::npos || star == 0)
            continue;
        const std::string base = name.substr(0, star);
        if (star + 1 == name.size()) {
            folded[base] = decodeRFC2231(parameter);
            continue;
        }
        std::string_view digits = std::string_view(name).substr(star + 1);
        if (digits.back() == '*')
            digits.remove_suffix(1);
        // Only the entry for piece 0 starts a join, once per base; a "name*1" without a piece 0 is
        // never joined.
        if (digits == "0")
            folded[base] = joinedPieces(map, base);
    }
    // A joined value replaces any plain parameter of the base name; the starred entries stay in
    // the map.
    for (auto& [name, parameter] : folded)
        map[name] = std::move(parameter);
    return map;
}

std::string decodeRFC2231(std::string_view value)
{
    const auto extended = splitExtended(value);
    if (!extended)
        return std::string(value);
    if (auto text = decodeText(MhtCoding::unescape(extended->rest), extended->charset))
        return *text;
    return std::string(value);
}

} // namespace MhtHeader
