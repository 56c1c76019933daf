#include "syntax/JspHtmlFormatParser.h"

#include "syntax/StxParser.h"

void JspHtmlFormatParser::initPara()
{
    auto own = std::make_shared<StxParser>(stxParser_ ? *stxParser_ : StxParser());
    own->setFormatValue(u"COMMENTON2", u"<%--");
    own->setFormatValue(u"COMMENTOFF2", u"--%>");
    stxParser_ = std::move(own);
    HtmlFormatParser::initPara();
}

bool JspHtmlFormatParser::scanOtherStartPattern()
{
    if (HtmlFormatParser::scanOtherStartPattern())
        return true;
    if (currentCharStatic() != u'<')
        return false;
    for (const std::u16string_view name : {u"jsp:scriptlet", u"jsp:declaration", u"jsp:expression"}) {
        platform::Range content;
        const platform::Range element = scanElementBeginEnd(name, &content);
        if (element.length == 0)
            continue;
        // The two tag names paint as tags; the content is Java.
        keywordsItems_.front().push_back(CodeElement::instanceWithRange(
            platform::Range{element.location + 1, name.size()}, CodeElement::StartTag));
        keywordsItems_.front().push_back(CodeElement::instanceWithRange(
            platform::Range{content.end() + 2, name.size()}, CodeElement::StartTag));
        loadOtherExtensionParser("jspcore", content, textStorage_);
        return true;
    }
    return false;
}
