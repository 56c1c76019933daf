#pragma once
// C and C++. The scanner keeps a short language tag: the extension part of
// its extTag when configured, "mm" once checkTag sees Objective-C in a text.

#include "syntax/CodeFormatParser.h"

class CppFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "cpp.stx"; }
    int32_t defaultAccessoryType() const override { return 17; }
    void initPara() override;
    std::string checkTag(const std::u16string& text) override;
};
