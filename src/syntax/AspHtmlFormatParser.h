#pragma once
// Classic ASP pages: HTML whose "<% ... %>" blocks are server script,
// scanned as "aspcore"; include comments are directives.

#include "syntax/HtmlFormatParser.h"

class AspHtmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 4; }
    bool isSupportPreview() const override { return false; }
    bool isCheckIncludFile() const override { return true; }
    bool scanOtherPattern() override { return scanServerTag("aspcore", u"<%", u"%>"); }
};
