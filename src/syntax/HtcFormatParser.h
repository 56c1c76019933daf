#pragma once
// HTML components: HTML, previewed and completed like a page.

#include "syntax/HtmlFormatParser.h"

class HtcFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 1; }
    bool isSupportPreview() const override { return true; }
};
