#pragma once
// VB.NET: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class VbNetFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "vbnet.stx"; }
    int32_t defaultAccessoryType() const override { return 25; }
};
