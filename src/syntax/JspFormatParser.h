#pragma once
// The Java code of JSP pages: scanned by its syntax file alone.

#include "syntax/CodeFormatParser.h"

class JspFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "jsp.stx"; }
    int32_t defaultAccessoryType() const override { return 13; }
};
