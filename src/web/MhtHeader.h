#pragma once
// The header side of MIME entities in a web archive: header lines into a
// map, encoded words, parameter lists with their RFC 2231 forms. Texts come
// in and go out as UTF-8; bytes a charset names are decoded through ICU.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace MhtHeader {

// Lower-cased header name -> value after encoded-word decoding.
using HeaderMap = std::map<std::string, std::string>;
// Parameter name (case kept) -> value; "_" holds the bare value.
using ParameterMap = std::map<std::string, std::string>;

// ASCII letters lower-cased: header names and MIME tokens are ASCII.
std::string lowerCased(std::string_view text);

// Bytes in the named charset as UTF-8; nothing when the name is unknown or
// the bytes do not decode completely.
std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset);

// One header per line (lines end at CR, LF or CRLF): "name: value", a later
// value of a name replacing an earlier one. A line beginning with a blank,
// or holding no ":", continues the previous header's value; it is trimmed
// and appended as it stands, so folded URLs join up again.
HeaderMap splitHeader(std::string_view header);

// Stores the trimmed, encoded-word-decoded value under the lower-cased name.
void setValueDecodeWithName(HeaderMap& map, std::string_view name, std::string_view value);

// A value beginning with "=?charset?Q|B?text?=": that first word decoded,
// the rest of the value dropped; "" when its bytes do not decode in its
// charset. Any other value, or a malformed word, is returned unchanged.
std::string decodeEW(std::string_view value);

// "type/sub; name=value; name2="quoted"": tokens end at blanks, tabs and
// ";" (quotes do not protect them), one pair of quotes or apostrophes is
// taken off a value. A bare token is kept under "_" when it holds "/" or
// isMimeType is false. RFC 2231 forms (name*, name*0, name*0*, name*1...)
// are joined and decoded under their base name.
ParameterMap parseValue(std::string_view value, bool isMimeType);

// "charset'language'percent-escaped": decoded in the charset; any other
// value, or one whose bytes do not decode, is returned unchanged.
std::string decodeRFC2231(std::string_view value);

} // namespace MhtHeader
