#pragma once
// Java: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class JavaFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "java.stx"; }
    int32_t defaultAccessoryType() const override { return 12; }
};
