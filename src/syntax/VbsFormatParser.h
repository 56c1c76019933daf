#pragma once
// VBScript and classic Basic: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class VbsFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "vbscript.stx"; }
    int32_t defaultAccessoryType() const override { return 11; }
};
