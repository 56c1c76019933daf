#pragma once
// The transfer encodings of MIME bodies and header words (quoted-printable,
// base64) and the percent escapes of RFC 2231 values. Inputs are bytes as
// they stand in the archive; outputs are the bytes they stand for. Nothing
// here fails: what does not decode is kept or skipped as each function says.

#include <cstdint>
#include <string>
#include <string_view>

namespace MhtCoding {

// "=" and two hexadecimal digits (either case) become that byte; a soft
// line break ("=", optional blanks, then CRLF, LF or CR) disappears; any
// other "=" and every other byte are copied. With isEncodedWord, "_" stands
// for a blank (RFC 2047).
std::string decodeQuotedPrintable(std::string_view text, bool isEncodedWord = false);

// Base64 (RFC 2045): characters outside the alphabet are skipped, the first
// "=" ends the data, and a short last group gives the whole bytes it holds.
std::string atob(std::string_view text);

// atob over a body given piece by piece, cut anywhere: a large part is
// decoded and written a block at a time instead of held whole.
class Base64Decoder {
public:
    // Room `decode` and `finish` together may need for `length` characters.
    static constexpr size_t maxDecodedLength(size_t length) { return length / 4 * 3 + 3; }
    // Decodes the piece into `out`; answers the bytes written.
    size_t decode(std::string_view text, char* out);
    // The bytes of a short last group (at most 2), once the pieces end.
    size_t finish(char* out);

private:
    uint32_t group_ = 0;
    int count_ = 0;
    bool ended_ = false;
};
// Standard base64 with "=" filling the last group, no line breaks.
std::string btoa(std::string_view bytes);

// "%" and two hexadecimal digits become that byte; any other "%" is copied.
std::string unescape(std::string_view text);

} // namespace MhtCoding
