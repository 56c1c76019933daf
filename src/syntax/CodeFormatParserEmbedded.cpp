// Code of another language inside the scanned text: server tags, the
// embedded-Ruby rules, and the markup elements' post-processing.

#include "syntax/CodeFormatParser.h"

#include "syntax/CodeFactory.h"

#include <mutex>
#include <set>

const std::string* CodeFormatParser::sharedExtension(std::string_view extension)
{
    static std::mutex mutex;
    static std::set<std::string, std::less<>> names;
    const std::lock_guard lock(mutex);
    auto found = names.find(extension);
    if (found == names.end())
        found = names.emplace(extension).first;
    return &*found;
}

std::unique_ptr<CodeFormatParser> CodeFormatParser::scanEmbeddedBlock(const EmbeddedBlock& block) const
{
    std::unique_ptr<CodeFormatParser> parser =
        CodeFactory::singleInstance().codeFormatParserWithExtension(*block.extension);
    if (!parser)
        return nullptr;
    // A block with an end symbol learns its extent from its scan; any
    // other knows it before.
    if (block.endSymbol.empty())
        parser->setVisibleRange(block.visibleRange);
    else
        parser->setEndSymbol(std::u16string(block.endSymbol));
    parser->parserValueWithTextStorage(textStorage_, block.start, block.end);
    parser->setVisibleRange(block.visibleRange);
    return parser;
}

std::unique_ptr<CodeFormatParser> CodeFormatParser::embeddedParser(size_t index) const
{
    return index < embeddedBlocks_.size() ? scanEmbeddedBlock(embeddedBlocks_[index]) : nullptr;
}

platform::Range CodeFormatParser::embeddedVisibleRange(size_t index) const
{
    return index < embeddedBlocks_.size() ? embeddedBlocks_[index].visibleRange : platform::Range{};
}

bool CodeFormatParser::loadOtherExtensionParser(const std::string& extension, platform::Range range)
{
    // Past the limit the code of further blocks stays uncoloured.
    if (embeddedBlocks_.size() >= kMaxEmbeddedParsers)
        return false;
    const platform::Range inside = platform::clipped(range, static_cast<uint64_t>(textLength_));
    embeddedBlocks_.push_back(EmbeddedBlock{sharedExtension(extension), {}, static_cast<int64_t>(inside.location),
                                            static_cast<int64_t>(inside.end()), range});
    return true;
}

bool CodeFormatParser::scanServerTag(const std::string& extension, std::u16string_view scriptBegin,
                                     std::u16string_view scriptEnd)
{
    const platform::Range block = scanMultilineComment(scriptBegin, scriptEnd);
    if (block.length == 0)
        return false;
    loadOtherExtensionParser(extension, innerRange(block, scriptBegin, scriptEnd));
    return true;
}

bool CodeFormatParser::scanOtherStartPattern()
{
    if (formatInContainsType_ != "rb")
        return false;
    const char16_t c = currentCharStatic();
    if (c == u'<')
        return scanServerTag("rb", u"<%", u"%>");
    // A "%" line: at the start of a line, the start of the scanned range
    // counting as one.
    if (c != u'%' || (currentIndex_ > originIndex_ && !isLineEnd(previousOneChar())))
        return false;
    const int64_t start = currentIndex_;
    const platform::Range line = scanLineComment(u"%");
    if (line.length <= 1) {
        currentIndex_ = start;
        return false;
    }
    // The Ruby code is the line without its "%" and its line end.
    int64_t codeEnd = static_cast<int64_t>(line.end());
    while (codeEnd > start + 1 && isLineEnd(chars_[codeEnd - 1]))
        --codeEnd;
    if (codeEnd > start + 1)
        loadOtherExtensionParser(
            "rb", platform::Range{static_cast<uint64_t>(start + 1), static_cast<uint64_t>(codeEnd - start - 1)});
    return false;
}

void CodeFormatParser::actionElementItems()
{
    if (keywordsItems_.empty())
        keywordsItems_.emplace_back();
    for (const auto& element : elementItems_) {
        keywordsItems_.front().push_back(element);
        for (const auto& attribute : element->children()) {
            attributesItems_.push_back(attribute);
            if (attribute->value())
                quotetion1Items_.push_back(attribute->value());
        }
    }
}
