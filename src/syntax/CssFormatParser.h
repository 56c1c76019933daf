#pragma once
// CSS: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class CssFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "css3.stx"; }
    int32_t defaultAccessoryType() const override { return 10; }
};
