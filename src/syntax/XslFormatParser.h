#pragma once
// XSLT style sheets: tags and attributes as in HTML, with no HTML values to
// suggest.

#include "syntax/HtmlFormatParser.h"

class XslFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "xsl.stx"; }
    int32_t defaultAccessoryType() const override { return 32; }
    bool isSupportPreview() const override { return false; }
    const SuggestTable& elementWithAttributeValue() const override
    {
        return CodeFormatParser::elementWithAttributeValue();
    }
};
