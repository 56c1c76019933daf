#pragma once
// Look-backs and literal scans shared by the script-language scanners:
// whether a "/" may open a regular expression, and the literal itself.

#include "platform/Range.h"

#include <cstdint>
#include <string_view>

class CodeFormatParser;

namespace ScriptPatterns {

// The characters after which an expression starts, so a "/" there opens a
// regular expression rather than dividing: the start of the scanned range
// (0), a line end, "(", ",", ":", ";", "=", "?".
bool isOpener(char32_t c);

// The text from the position to the end of the scanned range.
std::u16string_view rest(const CodeFormatParser& parser);

// The code point ending just before index (a whole surrogate pair), 0 at
// the range start.
char32_t codePointBefore(const CodeFormatParser& parser, int64_t index);
bool isLetter(char32_t c);
bool isLetterOrDigit(char32_t c);

// A "/" literal at the position, when the nearest character before it that
// is not a blank (space or tab; a line end counts, the range start reads as
// 0) passes the test. It ends at the next unescaped "/" or before the line
// end: its range, the position after it. Nothing there: the zero range and
// no move.
platform::Range scanSlashLiteral(CodeFormatParser& parser, bool (*opensAfter)(char32_t visible));

} // namespace ScriptPatterns
