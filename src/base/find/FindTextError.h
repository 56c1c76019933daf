#pragma once
// Errors of searches and search runs.

#include "platform/Error.h"

#include <string>

namespace FindTextError {

inline constexpr const char* Domain = "FindTextErrorDomain";

enum Code : int64_t {
    // A run's identifiers or locations do not pair up with its texts: the
    // run searches nothing.
    BadSources = 1,
    // The find text is not a regular expression ICU compiles.
    BadPattern = 2,
    // The regex engine gave up before the end of the text (out of
    // backtracking memory, out of time, or another failure): what it found
    // so far is not all there is.
    SearchFailed = 3,
    // The text, or a line of a file, is longer than a search can take.
    TextTooLong = 4,
    // A file to search could not be read, or its new text not written.
    FileUnreadable = 5,
    FileUnwritable = 6,
    // A file to rewrite is no longer what was read, or has more names than
    // one: it is left as it is now.
    FileChanged = 7,
};

inline platform::Error make(Code code, std::string description)
{
    return platform::Error(Domain, code, std::move(description));
}

} // namespace FindTextError
