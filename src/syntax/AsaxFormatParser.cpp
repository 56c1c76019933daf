/*
 * Scans an application file: a leading directive sets the language, then the first script
 * element's content goes to that language's scanner.
 */
#include "syntax/AsaxFormatParser.h"

#include "syntax/ServerDirective.h"

void AsaxFormatParser::parserStart()
{
    // Reset first, so a scan without a directive keeps no language from an earlier run.
    lanuageType_ = ServerDirective::None;
    if (std::shared_ptr<CodeElement> directive = ServerDirective::scan(*this, &lanuageType_))
        elementItems_.push_back(std::move(directive));
    skipWhiteChar();
    platform::Range content;
    const std::string extension = ServerDirective::extension(lanuageType_);
    if (scanElementBeginEnd(u"script", &content).length > 0 && !extension.empty())
        loadOtherExtensionParser(extension, content);
}
