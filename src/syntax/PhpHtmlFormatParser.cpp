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
    // The block ends after "?>" outside the code's strings and comments,
    // whichever scanner the factory has for PHP code.
    EmbeddedBlock block{sharedExtension("phpcore"), u"?>", codeStart, lastIndex_, {}};
    const std::unique_ptr<CodeFormatParser> code = scanEmbeddedBlock(block);
    // Its extent, and where the page goes on: after "?>", or the range's end.
    const int64_t stop = code ? std::clamp(code->currentIndex(), codeStart, lastIndex_) : lastIndex_;
    const int64_t codeEnd = code ? code->lastIndex() : lastIndex_;
    block.visibleRange =
        platform::Range{static_cast<uint64_t>(codeStart), static_cast<uint64_t>(codeEnd - codeStart)};
    embeddedBlocks_.push_back(block);
    currentIndex_ = stop;
    return true;
}
