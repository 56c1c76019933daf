#pragma once
// x86 assembly: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class AsmFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "masm.stx"; }
    int32_t defaultAccessoryType() const override { return 15; }
};
