#include "syntax/PhpHtmlFormatParser.h"

#include <algorithm>

bool PhpHtmlFormatParser::scanOtherPattern()
{
    static constexpr std::u16string_view kOpen = u"<?php";
    const int64_t open = currentIndex_;
    // The opening is matched with its case: "<?PHP" is no block.
    if (lastIndex_ - open < static_cast<int64_t>(kOpen.size()) ||
        text().substr(static_cast<size_t>(open), kOpen.size()) != kOpen)
        return false;
    keywordsItems_.front().push_back(
        CodeElement::instanceWithRange(platform::Range{static_cast<uint64_t>(open) + 2, 3}, CodeElement::StartTag));
    const int64_t codeStart = open + static_cast<int64_t>(kOpen.size());
    CodeFormatParser* code = loadOtherExtensionParser(
        "phpcore", platform::Range{static_cast<uint64_t>(codeStart), static_cast<uint64_t>(lastIndex_ - codeStart)},
        textStorage_);
    if (!code) {
        currentIndex_ = lastIndex_;
        return true;
    }
    // The code scanner ends after "?>" (or at the range's end): that is the
    // block's extent, and where the page goes on.
    const int64_t stop = std::clamp(code->currentIndex(), codeStart, lastIndex_);
    code->setVisibleRange(
        platform::Range{static_cast<uint64_t>(codeStart), static_cast<uint64_t>(code->lastIndex() - codeStart)});
    currentIndex_ = stop;
    return true;
}
