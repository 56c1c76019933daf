#pragma once
// XML: tags and attributes as in HTML, with no HTML values to suggest.

#include "syntax/HtmlFormatParser.h"

class XmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "xml.stx"; }
    int32_t defaultAccessoryType() const override { return 31; }
    bool isSupportPreview() const override { return false; }
    const SuggestTable& elementWithAttributeValue() const override
    {
        return CodeFormatParser::elementWithAttributeValue();
    }
};
