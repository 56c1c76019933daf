#pragma once
// Errors of searches and search runs.

#include "platform/Error.h"

#include <string>

namespace FindTextError {

inline constexpr const char* Domain = "FindTextErrorDomain";

enum Code : int64_t {
    // A run's identifiers or locations do not pair up with its texts, or two
    // texts share an identifier: the run searches nothing.
    BadSources = 1,
    // The find text is not a regular expression ICU compiles.
    BadPattern = 2,
};

inline platform::Error make(Code code, std::string description)
{
    return platform::Error(Domain, code, std::move(description));
}

} // namespace FindTextError
