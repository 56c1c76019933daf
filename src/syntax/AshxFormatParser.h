#pragma once
// ASP.NET handlers: a "WebHandler" directive, then code in the language it
// names, to the end of the scanned range.

#include "syntax/CodeFormatParser.h"

class AshxFormatParser : public CodeFormatParser {
public:
    void parserStart() override;

    // ServerDirective::LanguageType of the last scan.
    int32_t lanuageType() const { return lanuageType_; }
    void setLanuageType(int32_t type) { lanuageType_ = type; }

private:
    int32_t lanuageType_ = 0;
};
