#pragma once
// JSP pages: "<%-- --%>" comments, "<% ... %>" blocks and the JSP
// scripting elements (jsp:scriptlet, jsp:declaration, jsp:expression),
// their code scanned as "jspcore".

#include "syntax/HtmlFormatParser.h"

#include <array>

class JspHtmlFormatParser : public HtmlFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 1; }
    bool isSupportPreview() const override { return false; }
    // JSP comments become the second block comment, on a copy of the
    // definition: HTML scanners sharing the file never see them.
    void initPara() override;
    void parserBegin() override;
    bool scanOtherStartPattern() override;
    bool scanOtherPattern() override { return scanServerTag("jspcore", u"<%", u"%>"); }

private:
    // Per scripting element, where an opening found no end tag after it:
    // none follows a later opening either, so the rest is not searched again.
    std::array<int64_t, 3> noEndFrom_{-1, -1, -1};
};
