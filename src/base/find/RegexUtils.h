#pragma once
// Pattern texts for ICU regular expressions: quoted strings with escapes,
// block and line comments, and literal texts made safe as patterns.

#include <string>
#include <string_view>

namespace RegexUtils {

// A double-quoted string with backslash escapes.
std::u16string regexDoubleQuoteString();
// The same for single quotes.
std::u16string regexQuoteString();
// A /* block comment */, shortest first.
std::u16string commonMultilinePattern();
// A comment from `on` to the nearest `off`, with the blanks around it.
std::u16string commentOn(std::u16string_view on, std::u16string_view off);
// A line holding the comment delimiter: group 1 is the comment.
std::u16string lineComment(std::u16string_view delimiter);
// The text as a pattern that matches it literally: a backslash before every
// code point but letters and digits (ICU gives "\b", "\1" meanings of their
// own and refuses unknown letter escapes such as "\m").
std::u16string transformStringToPattern(std::u16string_view text);
// A string between two `quote`s in which `escape` escapes. The arguments
// are pattern texts, used as given.
std::u16string regexQuoteString(std::u16string_view quote, std::u16string_view escape);
// Either kind of quoted string; a lone double quote when both quotes are empty.
std::u16string regexQuoteString(std::u16string_view quote1, std::u16string_view quote2, std::u16string_view escape);
// A JavaScript string literal in double or single quotes.
std::u16string regexQuoteForJsString();

} // namespace RegexUtils
