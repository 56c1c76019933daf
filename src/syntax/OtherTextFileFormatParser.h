#pragma once
// Plain text: a scan keeps the storage and the range and records nothing,
// so painting leaves the text as it is.

#include "syntax/CodeFormatParser.h"

class OtherTextFileFormatParser : public CodeFormatParser {
public:
    int32_t defaultAccessoryType() const override { return 33; }
    bool isSupportPreview() const override { return false; }
    void parserValueWithTextStorage(std::shared_ptr<platform::TextStorage> storage, int64_t start,
                                    int64_t end) override;
    void loadSuggestItems(ICodeEditor& editor) override { (void)editor; }
};
