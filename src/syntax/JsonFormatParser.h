#pragma once
// JSON: JavaScript's quotes and comments without its words. The scanner
// works on a copy of the shared JavaScript description with no keyword
// groups, so JSON records no keyword and JavaScript keeps its own.

#include "syntax/CodeFormatParser.h"

class JsonFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "js.stx"; }
    int32_t defaultAccessoryType() const override { return 9; }
    std::string defaultCtlFile() const override { return "js.acp.ctl"; }
    void initPara() override;
    void loadStxParser(const std::string& path) override;

private:
    void dropKeywordGroups();
};
