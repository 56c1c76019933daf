#pragma once
// The identifier of one text of a multi-text run. The identifiers the
// caller gives are used as they are (no hashing), so two distinct
// identifiers can never share results.

#include <cstdint>
#include <string>
#include <variant>

using FindTextTag = std::variant<int64_t, std::string>;
