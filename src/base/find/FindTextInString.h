#pragma once
// Every occurrence of a find text in one UTF-16 text: a plain search
// (optionally ignoring case, optionally whole words only) or an ICU regular
// expression. Locations and lengths count UTF-16 units. Nothing here keeps
// state or throws; a pattern that does not compile is reported through the
// error out-parameter.

#include "base/find/FindRange.h"
#include "base/find/FindTextItem.h"
#include "base/find/FindTextOptions.h"
#include "platform/Error.h"

#include <unicode/regex.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FindTextInString {

// The longest text, in UTF-16 units, that a regex search takes: ICU counts
// the texts it builds in int32_t.
inline constexpr size_t MaxTextLength = 0x7fffffff;

// Asked between hits, and during a long regex match; true ends the search
// early. When none is given, the search stops once the platform::Thread it
// runs on has been cancelled.
using StopCheck = std::function<bool()>;
using HitHandler = std::function<void(size_t location, size_t length)>;
using MatchHandler = std::function<void(icu::RegexMatcher& match)>;

// The ranges of the plain search, in text order; nothing for an empty
// text. isRegex is not read.
[[nodiscard]] std::optional<std::vector<FindRange>> findText(std::u16string_view text,
                                                             const FindTextOptions& options);

// One item per hit, in text order: a regex search when options.isRegex,
// else the plain search. The plain search gives nothing for an empty text,
// the regex search an empty list. A bad pattern gives an empty list and
// sets *error.
[[nodiscard]] std::optional<std::vector<FindTextItem>> findTextItems(std::u16string_view text,
                                                                     const FindTextOptions& options,
                                                                     platform::Error* error = nullptr,
                                                                     const StopCheck& stop = {});

// For each match of the pattern, ignoring case: the whole match, then each
// group in order ("" for a group that took no part in the match).
[[nodiscard]] std::vector<std::u16string> findTextItems(std::u16string_view text, std::u16string_view pattern);

// The plain search engine: the handler gets every accepted hit. Hits never
// overlap, and a hit refused as not a whole word is skipped whole. False
// for an empty text.
bool findText(std::u16string_view text, const FindTextOptions& options, const HitHandler& handler,
              const StopCheck& stop = {});

// The regex engine: the handler gets every match, in order. With
// isMatchWord the pattern must match as a whole: \b(?:pattern)\b. False
// (and *error says why) when the pattern does not compile, when the text is
// longer than MaxTextLength, or when the engine gives up part way under the
// options' stack and time limits; an empty text is not searched. Stopping
// at the caller's request is not a failure.
[[nodiscard]] bool findTextWithRegex(std::u16string_view text, const FindTextOptions& options,
                                     platform::Error* error, const MatchHandler& handler,
                                     const StopCheck& stop = {});

// Lines end at "\n" only; a "\r" before it belongs to the line.
// Start of the line that holds the range.
size_t findPrevousNewLineOrFirst(std::u16string_view text, FindRange range);
// End (exclusive) of the line that holds the range.
size_t findNextNewLineOrEnd(std::u16string_view text, FindRange range);

// The code unit before index, or 0 at the start.
char16_t getPreviousChar(std::u16string_view text, size_t index);
// The code unit at index + 1, or 0 past the end.
char16_t getNextChar(std::u16string_view text, size_t index);

} // namespace FindTextInString
