// Any page for the markup and server-page scanners: text made of pieces of
// every construct they know (tags, quotes, comments, script and style,
// server blocks, directives, PHP, JSP and ERB markers) and of any UTF-16
// units, scanned over any range. The scan must end, record ranges only
// inside the scanned range and never inside a surrogate pair; painting and
// the editor's completion questions must not fail.

#include "syntax/AsaxFormatParser.h"
#include "syntax/AshxFormatParser.h"
#include "syntax/AspHtmlFormatParser.h"
#include "syntax/AspxHtmlFormatParser.h"
#include "syntax/EditorUtils.h"
#include "syntax/HtcFormatParser.h"
#include "syntax/HtmlFormatParser.h"
#include "syntax/ICodeEditor.h"
#include "syntax/JspHtmlFormatParser.h"
#include "syntax/PhpHtmlFormatParser.h"
#include "syntax/ScanListing.h"
#include "syntax/ShtmlFormatParser.h"
#include "syntax/StxParser.h"
#include "syntax/XmlFormatParser.h"
#include "syntax/XslFormatParser.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Each class over its bundled definition, read once.
template <class Parser>
std::unique_ptr<CodeFormatParser> make()
{
    // Static inside the template, so each parser class reads its bundled definition file once per
    // run and later inputs share it. A throwaway Parser is built only to ask for its definition's
    // name.
    static const std::shared_ptr<const StxParser> definition =
        StxParser::instanceWithStxFile(EditorUtils::sourceURLWithName(Parser().defaultStxName()));
    return CodeFormatParser::instanceWithStxParser<Parser>(definition);
}

// One maker per page scanner; the first value drawn picks which one the input runs.
const std::function<std::unique_ptr<CodeFormatParser>()> makers[] = {
    make<HtmlFormatParser>,    make<HtcFormatParser>,  make<ShtmlFormatParser>,   make<XmlFormatParser>,
    make<XslFormatParser>,     make<AspHtmlFormatParser>, make<AspxHtmlFormatParser>, make<JspHtmlFormatParser>,
    make<PhpHtmlFormatParser>, make<AshxFormatParser>, make<AsaxFormatParser>};

// A byte below the table's size appends its piece whole: byte 16 appends "<script>".
const char16_t* const pieces[] = {
    u"<", u">", u"/", u"=", u"\"", u"'", u" ", u"\n", u"\r", u"%", u"?", u"#", u"!", u"-", u"a", u"Div",
    u"<script>", u"</script>", u"<style>", u"</style>", u"<script src=x>", u"<script runat=server language=vb>",
    u"<%", u"%>", u"<%@ Page Language=", u"<%@ WebHandler ", u"<?php", u"?>", u"<!--", u"-->", u"<!--#include ",
    u"<%--", u"--%>", u"<jsp:scriptlet>", u"</jsp:scriptlet>", u"<jsp:expression>", u"</jsp:expression>",
    u"href=", u"src=", u"<br/>", u"<!DOCTYPE html>"};

std::u16string pageOf(FuzzedDataProvider& data)
{
    std::u16string text;
    while (data.remaining_bytes() > 0) {
        const uint8_t byte = data.ConsumeIntegral<uint8_t>();
        // Bytes from the table's size up to 199 append themselves as one unit. Bytes from 200 to
        // 255 draw a following 16-bit unit, which may be a surrogate. The loop ends only when the
        // data is used up.
        if (byte < std::size(pieces))
            text += pieces[byte];
        else if (byte < 200)
            text += static_cast<char16_t>(byte);
        else
            text += static_cast<char16_t>(data.ConsumeIntegral<uint16_t>());
    }
    return text;
}

// True when the index splits a lead surrogate from its trail.
bool insidePair(const std::u16string& text, uint64_t index)
{
    return index > 0 && index < text.size() && U16_IS_TRAIL(text[index]) && U16_IS_LEAD(text[index - 1]);
}

// Aborts, so the fuzzer records the input as a failure.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    std::unique_ptr<CodeFormatParser> parser = makers[data.ConsumeIntegralInRange<size_t>(0, std::size(makers) - 1)]();
    // Half the inputs name "rb" as the contained format; the others name none.
    parser->setFormatInContainsType(data.ConsumeBool() ? "rb" : "");
    parser->setFolderPath("/nonexistent/coffer-fuzz");
    // Edges from -4 to 400 and a cursor up to 420 reach past short pages, so out-of-range and
    // reversed ranges are scanned too.
    const int64_t start = data.ConsumeIntegralInRange<int64_t>(-4, 400);
    const int64_t end = data.ConsumeIntegralInRange<int64_t>(-4, 400);
    const uint64_t cursor = data.ConsumeIntegralInRange<uint64_t>(0, 420);
    // Last input strings the completion logic may react to: a closing bracket, a slash, a line
    // ending, a letter and a CRLF pair.
    const char16_t* typed[] = {u">", u"/", u"\n", u"a", u"\r\n"};
    const std::u16string input = typed[data.ConsumeIntegralInRange<size_t>(0, std::size(typed) - 1)];
    const auto storage = std::make_shared<platform::TextStorage>(pageOf(data));
    const std::u16string& text = storage->string();

    parser->parserValueWithTextStorage(storage, start, end);
    const uint64_t first = static_cast<uint64_t>(parser->originIndex());
    const uint64_t last = static_cast<uint64_t>(parser->lastIndex());
    for (const auto& item : ScanListing::recordedItems(*parser)) {
        // Recorded items are held to the parser's first index and the text's end. The element
        // items below are held to the first and last index.
        check(item.range.location >= first && item.range.end() <= text.size());
        check(!insidePair(text, item.range.location) && !insidePair(text, item.range.end()));
    }
    for (const auto& element : parser->elementItems())
        check(element->fullRange().location >= first && element->fullRange().end() <= last);
    parser->addAttributesToTextStorage();

    ICodeEditor editor;
    int64_t type = 0;
    // Completion questions are asked at the cursor with an empty selection. The fields and type
    // filled by the first question are passed on to searchText.
    SuggestFields fields;
    (void)parser->isCanLoadSuggestItems(&fields, u"a", {cursor, 0}, &type);
    parser->setSearchTermLocation(cursor);
    (void)parser->searchText(u"a", u"", fields, type);
    (void)parser->selectedKeywordsItemFocusDiff({cursor, 0});
    parser->setLastInputString(input);
    // An editor whose selection is always the cursor with length zero, so loadSuggestItems sees
    // the caret where the questions above were asked.
    struct Cursor : ICodeEditor {
        uint64_t at;
        platform::Range onSelectedRange() override { return {at, 0}; }
    } typing;
    typing.at = cursor;
    parser->loadSuggestItems(typing);
    // Only parsers that are an HtmlFormatParser, or derive from it, get the HTML-only calls.
    if (auto* html = dynamic_cast<HtmlFormatParser*>(parser.get())) {
        (void)html->getHtmlText();
        // The element list is checked first because back() on an empty vector is undefined.
        if (!html->elementItems().empty())
            (void)html->getElementItemNeedEnd(html->elementItems(), html->elementItems().back());
    }
    (void)editor;
    return 0;
}
