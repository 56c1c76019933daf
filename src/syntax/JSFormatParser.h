#pragma once
// JavaScript: the syntax file's signs and words, plus regular-expression
// literals, told from divisions by what stands before the "/", and painted
// in a colour of their own.

#include "syntax/CodeFormatParser.h"

class JSFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "js.stx"; }
    int32_t defaultAccessoryType() const override { return 8; }
    std::string defaultCtlFile() const override { return "js.acp.ctl"; }
    bool scanOtherPattern() override;
    void setOtherAttributes(const platform::TextAttributes& attributes, platform::TextStorage& target) override;
};
