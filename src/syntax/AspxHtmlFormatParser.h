#pragma once
// ASP.NET pages and controls: the page directive at the start names the
// language of every "<% ... %>" block, scanned as C# or Visual Basic.

#include "syntax/HtmlFormatParser.h"

class AspxHtmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 24; }
    bool isSupportPreview() const override { return false; }
    bool isCheckIncludFile() const override { return true; }
    void parserStart() override;
    bool scanOtherPattern() override;

    // ServerDirective::LanguageType of the last scan.
    int32_t lanuageType() const { return lanuageType_; }
    void setLanuageType(int32_t type) { lanuageType_ = type; }

private:
    int32_t lanuageType_ = 0;
};
