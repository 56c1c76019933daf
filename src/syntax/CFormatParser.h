#pragma once
// C alone, scanned by its syntax file alone; C and C++ files get
// CppFormatParser, so no factory row names this class.

#include "syntax/CodeFormatParser.h"

class CFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "c.stx"; }
    int32_t defaultAccessoryType() const override { return 16; }
};
