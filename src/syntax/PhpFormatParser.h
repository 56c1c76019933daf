#pragma once
// PHP code: the scan ends after "?>" (the page around it is another
// scanner's), and "<<<" here-documents with a three-letter label are
// strings.

#include "syntax/CodeFormatParser.h"

class PhpFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "php.stx"; }
    int32_t defaultAccessoryType() const override { return 5; }
    void initPara() override;
    bool scanOtherPattern() override;
};
