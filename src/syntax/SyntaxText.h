#pragma once
// Small UTF-16 text helpers the syntax definitions and their users share.

#include <string>
#include <string_view>

namespace SyntaxText {

// Full lower-case mapping of the root locale; ASCII texts take a fast path.
std::u16string lowerCase(std::u16string_view text);
// The same for UTF-8; text that is not UTF-8 comes back with ASCII lowered.
std::string lowerCaseUtf8(std::string_view text);
// Without leading and trailing white space (the Unicode White_Space set,
// line ends included).
std::u16string_view trim(std::u16string_view text);
// CR LF and lone CR made LF.
std::u16string unifyLineEnds(std::u16string_view text);

} // namespace SyntaxText
