#pragma once
// PHP pages: HTML with "<?php" blocks. A block's code goes to the "phpcore"
// scanner, which stops after its closing "?>"; the page scan goes on there.

#include "syntax/HtmlFormatParser.h"

class PhpHtmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 6; }
    bool isSupportPreview() const override { return false; }
    bool scanOtherPattern() override;
};
