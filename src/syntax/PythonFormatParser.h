#pragma once
// Python: its syntax file declares the triple quotes as block comments; a
// triple-quoted text assigned with "=" is a string, any other one a
// documentation string, coloured as a comment.

#include "syntax/CodeFormatParser.h"

class PythonFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "python3.stx"; }
    int32_t defaultAccessoryType() const override { return 27; }
    void addRangeToMultiline1Items(platform::Range range) override;
    void addRangeToMultiline2Items(platform::Range range) override;

private:
    bool isAssigned(platform::Range range) const;
};
