#pragma once
// URL tests, percent escaping, and the two fixed tables between file-name
// extensions and MIME types. URLs are held as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace URLUtil {

// Whether the text, percent-escaped as UTF-8, is a URL that isValidURL
// accepts; false for the empty text.
bool isValidURLString(std::string_view text);
// Whether libcurl parses the URL and supports its scheme.
bool isValidURL(std::string_view url);

// The text when it parses as a URL, else its escaped form when that
// parses; nothing when neither does.
std::optional<std::string> urlWithStringPercentEscape(std::string_view text);

// The text's UTF-8 bytes with everything a URL may not hold escaped as
// "%XX": bytes up to the space, from DEL up, and " % < > \ ^ ` { | }.
// Reserved characters ("/?#&=:@" and the like) stay as they are.
std::string encodeString(std::string_view text);
std::string stringPercentEscape(std::string_view text);
// The same over the text's bytes in the given string encoding; "" when
// the text cannot be written in it.
std::string stringPercentEscape(std::string_view text, uint64_t encoding);

// Extension (without dot) -> MIME type, and MIME type -> extension. Built
// once from the same rows; where a key occurs in several rows the first
// row gives its value.
const std::unordered_map<std::string, std::string>& extensionsWithContentType();
const std::unordered_map<std::string, std::string>& contentTypeWithExtensions();

} // namespace URLUtil
