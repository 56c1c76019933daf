#pragma once
// The server script of classic ASP pages: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class AspFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "asp.stx"; }
    int32_t defaultAccessoryType() const override { return 3; }
};
