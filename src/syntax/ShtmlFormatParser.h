#pragma once
// HTML with server-side includes: a comment opening "<!--#" is a directive
// ("#include", "#echo"...) recorded as an element with its attributes.

#include "syntax/HtmlFormatParser.h"

class ShtmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "shtml.stx"; }
    int32_t defaultAccessoryType() const override { return 2; }
    bool isSupportPreview() const override { return true; }
    bool isCheckIncludFile() const override { return true; }
};
