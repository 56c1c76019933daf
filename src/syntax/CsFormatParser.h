#pragma once
// C#: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class CsFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "cs.stx"; }
    int32_t defaultAccessoryType() const override { return 22; }
};
