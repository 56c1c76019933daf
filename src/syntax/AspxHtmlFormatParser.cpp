/*
 * The page directive is read once at the start and its language is kept. Every server block that
 * scanOtherPattern finds later is passed to that language's scanner, inside its delimiters.
 */
#include "syntax/AspxHtmlFormatParser.h"

#include "syntax/ServerDirective.h"

void AspxHtmlFormatParser::parserStart()
{
    lanuageType_ = ServerDirective::None;
    if (std::shared_ptr<CodeElement> directive = ServerDirective::scan(*this, &lanuageType_))
        elementItems_.push_back(std::move(directive));
}

bool AspxHtmlFormatParser::scanOtherPattern()
{
    const platform::Range block = scanMultilineComment(u"<%", u"%>");
    // A zero-length range means no block was found here, so false is reported.
    if (block.length == 0)
        return false;
    // Without a directive the blocks are known but not coloured.
    const std::string extension = ServerDirective::extension(lanuageType_);
    // The block still counts as matched when nothing colours it, so true is returned either way.
    if (!extension.empty())
        loadOtherExtensionParser(extension, innerRange(block, u"<%", u"%>"));
    return true;
}
