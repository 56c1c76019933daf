/*
 * Keeps the syntax description free of keyword groups, both before the base setup and after each
 * load, by swapping in a copy so other holders keep theirs.
 */
#include "syntax/JsonFormatParser.h"

#include "syntax/StxParser.h"

void JsonFormatParser::initPara()
{
    dropKeywordGroups();
    CodeFormatParser::initPara();
}

void JsonFormatParser::loadStxParser(const std::string& path)
{
    CodeFormatParser::loadStxParser(path);
    dropKeywordGroups();
}

void JsonFormatParser::dropKeywordGroups()
{
    if (!stxParser_ || stxParser_->keywordItems().empty())
        return;
    auto signsOnly = std::make_shared<StxParser>(*stxParser_);
    signsOnly->setKeywordItems({});
    stxParser_ = std::move(signsOnly);
}
