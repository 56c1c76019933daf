/*
 * Scans a handler file: the directive names the language, and everything after it, from
 * currentIndex_ to lastIndex_, goes whole to that language's scanner.
 */
#include "syntax/AshxFormatParser.h"

#include "syntax/ServerDirective.h"

void AshxFormatParser::parserStart()
{
    lanuageType_ = ServerDirective::None;
    if (std::shared_ptr<CodeElement> directive = ServerDirective::scan(*this, &lanuageType_))
        elementItems_.push_back(std::move(directive));
    const std::string extension = ServerDirective::extension(lanuageType_);
    // For example, current 40 and last 100 pass Range{40, 60}. An empty rest, or a language with
    // no extension, passes nothing, yet the index still moves to the end.
    if (currentIndex_ < lastIndex_ && !extension.empty())
        loadOtherExtensionParser(extension,
                                 platform::Range{static_cast<uint64_t>(currentIndex_),
                                                 static_cast<uint64_t>(lastIndex_ - currentIndex_)});
    // Everything after the directive belongs to the code's scanner.
    currentIndex_ = lastIndex_;
}
