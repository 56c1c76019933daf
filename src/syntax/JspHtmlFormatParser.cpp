/*
 * Adds JSP to the HTML scan: initPara installs the JSP comment signs on a private copy of the
 * definition, parserBegin clears the no-end memory for each scan, and scanOtherStartPattern finds
 * the three jsp: elements, marks both tag names as start tags and passes their content to the
 * "jspcore" scanner.
 */
#include "syntax/JspHtmlFormatParser.h"

#include "base/text/Utf16Text.h"
#include "syntax/StxParser.h"

#include <iterator>

void JspHtmlFormatParser::initPara()
{
    // With no definition loaded yet, the copy starts from an empty StxParser.
    auto own = std::make_shared<StxParser>(stxParser_ ? *stxParser_ : StxParser());
    own->setFormatValue(u"COMMENTON2", u"<%--");
    own->setFormatValue(u"COMMENTOFF2", u"--%>");
    stxParser_ = std::move(own);
    HtmlFormatParser::initPara();
}

void JspHtmlFormatParser::parserBegin()
{
    HtmlFormatParser::parserBegin();
    noEndFrom_.fill(-1);
}

bool JspHtmlFormatParser::scanOtherStartPattern()
{
    static constexpr std::u16string_view kElements[] = {u"jsp:scriptlet", u"jsp:declaration", u"jsp:expression"};
    if (HtmlFormatParser::scanOtherStartPattern())
        return true;
    if (currentCharStatic() != u'<')
        return false;
    const int64_t open = currentIndex_;
    for (size_t i = 0; i < std::size(kElements); ++i) {
        const std::u16string_view name = kElements[i];
        if (noEndFrom_[i] >= 0 && open >= noEndFrom_[i])
            continue;
        platform::Range content;
        const platform::Range element = scanElementBeginEnd(name, &content);
        if (element.length == 0) {
            const std::u16string opening = currentRange(platform::Range{static_cast<uint64_t>(open) + 1, name.size()});
            // The name matched, in any letter case, but no end tag closed the element, so later
            // openings of this element are skipped.
            if (Utf16Text::caseInsensitiveCompare(opening, name) == 0)
                noEndFrom_[i] = open;
            continue;
        }
        // The two tag names paint as tags; the content is Java.
        keywordsItems_.front().push_back(CodeElement::instanceWithRange(
            platform::Range{element.location + 1, name.size()}, CodeElement::StartTag));
        // The end tag's name starts two units after the content, past "</": content ending at 40
        // puts the name at 42.
        keywordsItems_.front().push_back(
            CodeElement::instanceWithRange(platform::Range{content.end() + 2, name.size()}, CodeElement::StartTag));
        loadOtherExtensionParser("jspcore", content);
        return true;
    }
    return false;
}
