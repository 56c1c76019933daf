#pragma once
// JSP pages: "<%-- --%>" comments, "<% ... %>" blocks and the JSP
// scripting elements (jsp:scriptlet, jsp:declaration, jsp:expression),
// their code scanned as "jspcore".

#include "syntax/HtmlFormatParser.h"

class JspHtmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 1; }
    bool isSupportPreview() const override { return false; }
    // JSP comments become the second block comment, on a copy of the
    // definition: HTML scanners sharing the file never see them.
    void initPara() override;
    bool scanOtherStartPattern() override;
    bool scanOtherPattern() override { return scanServerTag("jspcore", u"<%", u"%>"); }
};
