// Code of another language inside the scanned text: server tags, the
// embedded-Ruby rules, and the markup elements' post-processing.

#include "syntax/CodeFormatParser.h"

#include "syntax/CodeFactory.h"

CodeFormatParser* CodeFormatParser::loadOtherExtensionParser(const std::string& extension, platform::Range range,
                                                             const std::shared_ptr<platform::TextStorage>& storage)
{
    // Each block keeps a scanner of its own, a few KB: past the limit the
    // code of further blocks stays uncoloured, so a page of many tiny blocks
    // cannot make memory grow a hundredfold over its text.
    if (otherFormatParser_.size() >= kMaxEmbeddedParsers)
        return nullptr;
    std::unique_ptr<CodeFormatParser> parser = CodeFactory::singleInstance().codeFormatParserWithExtension(extension);
    if (!parser)
        return nullptr;
    CodeFormatParser* embedded = parser.get();
    embedded->setVisibleRange(range);
    otherFormatParser_.push_back(std::move(parser));
    const platform::Range inside = platform::clipped(range, storage ? storage->length() : 0);
    embedded->parserValueWithTextStorage(storage, static_cast<int64_t>(inside.location),
                                         static_cast<int64_t>(inside.end()));
    return embedded;
}

bool CodeFormatParser::scanServerTag(const std::string& extension, std::u16string_view scriptBegin,
                                     std::u16string_view scriptEnd)
{
    const platform::Range block = scanMultilineComment(scriptBegin, scriptEnd);
    if (block.length == 0)
        return false;
    loadOtherExtensionParser(extension, innerRange(block, scriptBegin, scriptEnd), textStorage_);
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
            "rb", platform::Range{static_cast<uint64_t>(start + 1), static_cast<uint64_t>(codeEnd - start - 1)},
            textStorage_);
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
