#include "syntax/CppFormatParser.h"

#include "base/files/FileUtil.h"

void CppFormatParser::initPara()
{
    // The factory sets extTag after making the scanner, so a scanner it made
    // starts with an empty tag.
    setTag(FileUtil::getFileExtension(extTag_));
    CodeFormatParser::initPara();
}

std::string CppFormatParser::checkTag(const std::u16string& text)
{
    if (text.find(u"@interface") != std::u16string::npos || text.find(u"#import") != std::u16string::npos)
        setTag("mm");
    return tag();
}
