// The markup primitives: tag and attribute names, start tags with their
// attributes and values, end-tag searches, whole elements and directives in
// server blocks. Every scanner inherits them; the tag scanners build their
// main loops from them.

#include "syntax/CodeFormatParser.h"

#include "base/text/Utf16Text.h"

#include <unicode/utf16.h>

#include <algorithm>

namespace {

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Equal means the compare returns 0.
    return Utf16Text::caseInsensitiveCompare(a, b) == 0;
}

bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'';
}

// The first place at or after `from` where `needle` stands, ignoring case;
// npos when none.
size_t findIgnoringCase(std::u16string_view text, std::u16string_view needle, size_t from)
{
    // An empty needle finds nothing; it does not match at `from`.
    if (needle.empty())
        return std::u16string_view::npos;
    // Only places where the needle's first character stands exactly are tried, and the rest is
    // compared ignoring case. The loop ends once the text left is shorter than the needle.
    for (size_t at = text.find(needle.front(), from);
         at != std::u16string_view::npos && needle.size() <= text.size() - at; at = text.find(needle.front(), at + 1))
        if (equalsIgnoringCase(text.substr(at, needle.size()), needle))
            return at;
    return std::u16string_view::npos;
}

bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix, size_t at)
{
    // The bounds tests run first, so substr is never reached with `at` past the end, which would
    // throw.
    return at <= text.size() && prefix.size() <= text.size() - at &&
           equalsIgnoringCase(text.substr(at, prefix.size()), prefix);
}

} // namespace

platform::Range CodeFormatParser::scanElementName()
{
    const int64_t start = currentIndex_;
    // A name must start with a letter or underscore; otherwise an empty range comes back and the
    // index does not move.
    if (!isCurrentAlphaOrUnderLine())
        return {};
    advanceOneCharacter();
    // Then letters, digits, underscores and minus signs follow, up to lastIndex_. For example,
    // "div-x>" at 5 gives {5, 5}.
    while (currentIndex_ < lastIndex_ && isCurrentAlphaOrNumberOrUnderlineOrMinus())
        advanceOneCharacter();
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
}

platform::Range CodeFormatParser::scanElementName(const CharCondition& stop)
{
    const int64_t start = currentIndex_;
    // This moves until `stop` holds or lastIndex_ is reached, and may give a zero-length range.
    while (currentIndex_ < lastIndex_ && !stop(chars_[currentIndex_]))
        ++currentIndex_;
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
}

platform::Range CodeFormatParser::scanPreviousElementName(const CharCondition& stop)
{
    // The clamp keeps the start of the backward scan inside originIndex_..lastIndex_.
    const int64_t end = std::clamp(currentIndex_, originIndex_, lastIndex_);
    int64_t start = end;
    while (start > originIndex_ && !stop(chars_[start - 1]))
        --start;
    // currentIndex_ is left at the name's first character. For example, "a bc" with the end at 4
    // and a stop on space gives {2, 2}.
    currentIndex_ = start;
    return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(end - start)};
}

platform::Range CodeFormatParser::scanElementNameWithSpaceAndGreat()
{
    const CharSet& white = emptyCharsSet();
    return scanElementName([&white](char16_t c) { return white[c] || c == u'>'; });
}

platform::Range CodeFormatParser::scanElementNameWithSpaceAndGreatAndSlash()
{
    const CharSet& white = emptyCharsSet();
    return scanElementName([&white](char16_t c) { return white[c] || c == u'>' || c == u'/'; });
}

platform::Range CodeFormatParser::scanElementNameWithSpaceAndGreatAndEqual()
{
    const CharSet& white = emptyCharsSet();
    // "=" also ends it, so an attribute name stops before its value.
    return scanElementName([&white](char16_t c) { return white[c] || c == u'>' || c == u'='; });
}

platform::Range CodeFormatParser::scanElementNameWithRange(platform::Range range)
{
    const platform::Range open = foundFirstPriority(platform::Range{range.end(), 0}, u'<', u'>');
    // With no "<" found, an empty range comes back and currentIndex_ is left as it was.
    if (open.length == 0)
        return {};
    currentIndex_ = static_cast<int64_t>(open.location) + 1;
    return scanKeyword();
}

// --- start tags and attributes -------------------------------------------------------

std::shared_ptr<CodeElement> CodeFormatParser::scanHtmlElementWithCondition(int64_t end)
{
    const int64_t open = currentIndex_;
    if (open >= lastIndex_)
        return nullptr;
    // Everything of the tag, its values included, stays before `end`.
    const int64_t savedLast = lastIndex_;
    lastIndex_ = std::clamp(end, open, savedLast);
    std::shared_ptr<CodeElement> element;
    ++currentIndex_;
    const platform::Range name = scanElementName();
    // With no valid name after "<", as in "<1", the index goes back to the "<" and null is
    // returned.
    if (name.length == 0) {
        currentIndex_ = open;
    } else {
        element = CodeElement::instanceWithRange(name, CodeElement::StartTag);
        for (auto& attribute : scanElementAttributesItems(lastIndex_))
            element->addChild(std::move(attribute));
        // The full range runs from "<" to where the attribute scan stopped, which is past the ">"
        // when one was consumed.
        element->setFullRange(
            platform::Range{static_cast<uint64_t>(open), static_cast<uint64_t>(currentIndex_ - open)});
    }
    lastIndex_ = savedLast;
    return element;
}

std::vector<std::shared_ptr<CodeElement>> CodeFormatParser::scanElementAttributesItems(int64_t end)
{
    const int64_t savedLast = lastIndex_;
    // The lower clamp bound min(currentIndex_, savedLast) keeps lo <= hi even when currentIndex_
    // is past savedLast.
    lastIndex_ = std::clamp(end, std::min(currentIndex_, savedLast), savedLast);
    std::vector<std::shared_ptr<CodeElement>> attributes;
    // The loop ends at ">" (consumed), at a 0 character, or when no attribute name can be read.
    while (skipToElementAttribute()) {
        std::shared_ptr<CodeElement> attribute = scanElementAttributes();
        if (!attribute)
            break;
        const platform::Range name = attribute->range();
        // A lone "/" name with no value marks a self-closing tag and is not kept as an attribute.
        if (!attribute->value() && name.length == 1 && chars_[name.location] == u'/') {
            // "/>" closes an empty element: the ">" belongs to the tag, so a
            // removed tag leaves nothing of itself behind.
            if (currentCharStatic() == u'>')
                ++currentIndex_;
            break;
        }
        attributes.push_back(std::move(attribute));
    }
    lastIndex_ = savedLast;
    return attributes;
}

bool CodeFormatParser::skipToElementAttribute()
{
    const char16_t c = skipWhiteChar();
    if (c == u'>')
        ++currentIndex_;
    // A ">" is stepped over before returning false, so the caller ends up just past the tag.
    return c != 0 && c != u'>';
}

std::shared_ptr<CodeElement> CodeFormatParser::scanElementAttributes()
{
    const platform::Range name = scanElementNameWithSpaceAndGreatAndEqual();
    if (name.length == 0)
        return nullptr;
    std::shared_ptr<CodeElement> attribute = CodeElement::instanceWithRange(name, CodeElement::AttributeName);
    // With no "=" after optional white space, the attribute has no value, as in `disabled`.
    if (skipWhiteChar() != u'=')
        return attribute;
    ++currentIndex_;
    const char16_t quote = skipWhiteChar();
    // Quoted values go through scanQuoteWithChar. Unquoted ones run to white space or ">", so
    // `a=b/>` reads the value "b/".
    const platform::Range value =
        isQuote(quote) ? scanQuoteWithChar(quote, true) : scanElementNameWithSpaceAndGreat();
    if (value.length > 0) {
        std::shared_ptr<CodeElement> element = CodeElement::instanceWithRange(value, CodeElement::AttributeValue);
        // The flag records the quote character, or 0 for an unquoted value.
        element->setAttributeFlag(isQuote(quote) ? quote : 0);
        attribute->setValue(std::move(element));
    }
    return attribute;
}

// --- script and style ----------------------------------------------------------------

std::shared_ptr<CodeElement> CodeFormatParser::scanHtmlElement()
{
    return scanHtmlElement(false);
}

std::shared_ptr<CodeElement> CodeFormatParser::scanHtmlElement(bool flag)
{
    (void)flag;
    // The tag may run to the end of the scanned text.
    std::shared_ptr<CodeElement> element = scanHtmlElementWithCondition(lastIndex_);
    if (!element)
        return nullptr;
    // The start tag goes first, so the list stays in document order when
    // the end tag is found below.
    elementItems_.push_back(element);
    const std::u16string name = currentRange(element->range());
    const bool isStyle = equalsIgnoringCase(name, u"style");
    // Only style, and script without a non-empty src, have content to hand on; the name is
    // compared ignoring case.
    if (!isStyle && (!equalsIgnoringCase(name, u"script") || isScriptLoadSource(*element)))
        return element;

    // The content starts right after the start tag's ">".
    const int64_t contentStart = currentIndex_;
    const platform::Range endTag = scanEndNode(isStyle ? u"style" : u"script", false);
    // With no matching end tag, no embedded block is registered.
    if (endTag.length == 0)
        return element;
    std::string extension = "css";
    if (!isStyle) {
        const std::optional<std::u16string> runat = attributeValue(*element, u"runat");
        if (!runat || !equalsIgnoringCase(*runat, u"server")) {
            // A client script is "js" unless its language or type names VBScript.
            extension = isJavascript(*element) ? "js" : "vbs";
        } else {
            // Server code names its language as "cs" or "C#", or "vb".
            const std::optional<std::u16string> language = attributeValue(*element, u"language");
            // A server script with no language counts as "cs". An unknown language registers no
            // block.
            if (!language || equalsIgnoringCase(*language, u"cs") || equalsIgnoringCase(*language, u"c#"))
                extension = "cs";
            else if (equalsIgnoringCase(*language, u"vb"))
                extension = "vb";
            else
                return element;
        }
    }
    // For example, "<style>a{}</style>" at 0 has content starting at 7, the end tag at 10, and so
    // content {7, 3}.
    const platform::Range content{static_cast<uint64_t>(contentStart),
                                  endTag.location - static_cast<uint64_t>(contentStart)};
    loadOtherExtensionParser(extension, content);
    return element;
}

std::optional<std::u16string> CodeFormatParser::attributeValue(const CodeElement& element,
                                                               std::u16string_view name) const
{
    std::optional<std::u16string> value = element.findValueWithAttributeName(name, text());
    if (!value)
        return std::nullopt;
    // Leading and trailing quotes of either kind are stripped, so "'js'" gives js. A value made
    // only of quotes gives an empty string.
    const size_t begin = value->find_first_not_of(u"\"'");
    if (begin == std::u16string::npos)
        return std::u16string();
    const size_t end = value->find_last_not_of(u"\"'");
    return value->substr(begin, end - begin + 1);
}

bool CodeFormatParser::isJavascript(const CodeElement& element) const
{
    // A language attribute decides before type does. With neither, the script counts as
    // JavaScript.
    if (const std::optional<std::u16string> language = attributeValue(element, u"language"))
        return !equalsIgnoringCase(*language, u"VBScript");
    if (const std::optional<std::u16string> type = attributeValue(element, u"type"))
        return !equalsIgnoringCase(*type, u"text/vbscript");
    return true;
}

bool CodeFormatParser::isScriptLoadSource(const CodeElement& element) const
{
    const std::optional<std::u16string> source = attributeValue(element, u"src");
    // src="" counts as no source.
    return source && !source->empty();
}

// --- end tags, whole elements, directives --------------------------------------------

platform::Range CodeFormatParser::scanEndNode(std::u16string_view name, bool returnStartIndex)
{
    // The search covers only text before lastIndex_. It starts at currentIndex_ or originIndex_,
    // whichever is later.
    const std::u16string_view all = text().substr(0, static_cast<size_t>(lastIndex_));
    const CharSet& white = emptyCharsSet();
    int64_t lastOpen = -1;
    for (size_t open = all.find(u'<', static_cast<size_t>(std::max(currentIndex_, originIndex_)));
         open != std::u16string_view::npos; open = all.find(u'<', open + 1)) {
        lastOpen = static_cast<int64_t>(open);
        currentIndex_ = lastOpen + 1;
        // White space may stand around "/", so "< / style >" is accepted as well.
        if (skipWhiteChar() != u'/')
            continue;
        ++currentIndex_;
        skipWhiteChar();
        // The name runs to white space or ">": compare only as much as the
        // wanted name, then check that it ends there.
        const int64_t nameStart = currentIndex_;
        const int64_t nameEnd = nameStart + static_cast<int64_t>(name.size());
        if (!startsWithIgnoringCase(all, name, static_cast<size_t>(nameStart)))
            continue;
        currentIndex_ = nameEnd;
        const char16_t after = currentCharStatic();
        // The name must end at white space, ">" or a 0 character, so "</styles>" does not match
        // "style".
        if (after != 0 && after != u'>' && !white[after])
            continue;
        if (skipWhiteChar() != u'>')
            continue;
        ++currentIndex_;
        std::shared_ptr<CodeElement> element = CodeElement::instanceWithRange(
            platform::Range{static_cast<uint64_t>(nameStart), name.size()}, CodeElement::EndTag);
        // The full range runs from "<" through ">", and the end tag is also added to
        // elementItems_.
        const platform::Range full{open, static_cast<uint64_t>(currentIndex_) - open};
        element->setFullRange(full);
        elementItems_.push_back(std::move(element));
        return full;
    }
    // On failure, currentIndex_ goes to the last "<" seen when returnStartIndex is set and one was
    // seen; otherwise it goes to lastIndex_.
    currentIndex_ = returnStartIndex && lastOpen >= 0 ? lastOpen : lastIndex_;
    return {};
}

platform::Range CodeFormatParser::scanElementBeginEnd(std::u16string_view name, platform::Range* innerRange)
{
    // innerRange is cleared first, so every failure leaves it empty.
    if (innerRange)
        *innerRange = {};
    const int64_t start = currentIndex_;
    const std::u16string_view all = text().substr(0, static_cast<size_t>(lastIndex_));
    const std::u16string open = u"<" + std::u16string(name);
    if (start >= lastIndex_ || !startsWithIgnoringCase(all, open, static_cast<size_t>(start)))
        return {};
    // The start tag ends at the first ">" after "<name".
    const size_t openEnd = all.find(u'>', static_cast<size_t>(start) + open.size());
    if (openEnd == std::u16string_view::npos)
        return {};
    const size_t contentStart = openEnd + 1;
    // The first end tag that is one: "</name" then, past white space, ">".
    const std::u16string close = u"</" + std::u16string(name);
    for (size_t at = findIgnoringCase(all, close, contentStart); at != std::u16string_view::npos;
         at = findIgnoringCase(all, close, at + 1)) {
        currentIndex_ = static_cast<int64_t>(at + close.size());
        // A "</name" not followed, past white space, by ">" is skipped, and the search goes on one
        // character later.
        if (skipWhiteChar() != u'>')
            continue;
        ++currentIndex_;
        if (innerRange)
            *innerRange = platform::Range{contentStart, at - contentStart};
        // The result runs from the start through the end tag's ">". innerRange runs from after the
        // start tag to the end tag's "<".
        return platform::Range{static_cast<uint64_t>(start), static_cast<uint64_t>(currentIndex_ - start)};
    }
    // Failure restores the caller's position.
    currentIndex_ = start;
    return {};
}

std::shared_ptr<CodeElement> CodeFormatParser::scanIncludeElement(std::u16string_view scriptBegin,
                                                                  std::u16string_view scriptEnd,
                                                                  platform::Range range)
{
    const platform::Range block = platform::clipped(range, static_cast<uint64_t>(lastIndex_));
    // The block, clipped to lastIndex_, must hold both delimiters, or null comes back.
    if (block.length < scriptBegin.size() + scriptEnd.size())
        return nullptr;
    const int64_t end = static_cast<int64_t>(block.end() - scriptEnd.size());
    int64_t first = static_cast<int64_t>(block.location + scriptBegin.size());
    // This skips to the first letter or underscore between the delimiters, stepping over surrogate
    // pairs whole. For example, "<%@ page %>" lands on "p".
    while (first < end && !isCurrentAlphaOrUnderLine(codePointAt(first)))
        first += U16_IS_LEAD(chars_[first]) ? 2 : 1;
    if (first >= end)
        return nullptr;
    const int64_t saved = currentIndex_;
    // The tag scan passes the character before the name as its "<".
    currentIndex_ = first - 1;
    std::shared_ptr<CodeElement> element = scanHtmlElementWithCondition(end);
    // The caller's position comes back, and the element's full range becomes the whole block with
    // its delimiters.
    currentIndex_ = saved;
    if (element)
        element->setFullRange(block);
    return element;
}
