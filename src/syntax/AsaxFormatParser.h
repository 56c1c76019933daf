#pragma once
// ASP.NET application files: an "Application" directive, then one script
// element whose content is code in the language the directive names.
// Nothing else is coloured.

#include "syntax/CodeFormatParser.h"

class AsaxFormatParser : public CodeFormatParser {
public:
    void parserStart() override;
    void parserDetail() override {}

    // ServerDirective::LanguageType of the last scan.
    int32_t lanuageType() const { return lanuageType_; }
    void setLanuageType(int32_t type) { lanuageType_ = type; }

private:
    int32_t lanuageType_ = 0;
};
