#pragma once
// Erlang: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class ErlangFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "erlang.stx"; }
    int32_t defaultAccessoryType() const override { return 30; }
};
