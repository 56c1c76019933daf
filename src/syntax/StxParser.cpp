/*
 * Builds a scanner's description from a syntax file or text. Directive lines go into formatInfo_,
 * and each keyword group reads its own lines from the text. The typed fields and the merged
 * keyword table are then derived from those. parserText keeps a fixed order: collect directives
 * and groups, run fillFields to learn CASE, build each group's table with that case rule, then
 * merge the tables. setFormatValue and setKeywordItems keep the derived values in step with later
 * edits.
 */
#include "syntax/StxParser.h"

#include "base/text/DetectorCharacter.h"
#include "base/files/FileUtil.h"
#include "base/text/Utf16Text.h"
#include "syntax/SyntaxText.h"

#include <unicode/utf16.h>

namespace {

// The file's text: UTF-8 when it is that (a BOM skipped), else whatever the
// charset detection finds; nothing when unreadable or undecodable.
std::optional<std::u16string> readDefinition(const std::string& path)
{
    std::optional<std::string> bytes = FileUtil::readFileToChar(path);
    if (!bytes) {
        // An empty file is readable and defines nothing but the defaults.
        if (FileUtil::isReguralFilePath(path) && FileUtil::getFileSize(path) == 0)
            return std::u16string();
        return std::nullopt;
    }
    std::string_view view(*bytes);
    // A leading BOM would make the first line fail the '#' test in parseDirective and lose its
    // directive.
    if (view.starts_with("\xEF\xBB\xBF"))
        view.remove_prefix(3);
    if (std::optional<std::u16string> text = Utf16Text::fromUtf8(view))
        return text;
    // The detector gets the raw bytes, BOM included, and its result is decoded as UTF-8 again, so
    // a result that is not valid UTF-8 still yields nothing.
    std::optional<std::string> detected =
        DetectorCharacter::detectorForData(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    if (!detected)
        return std::nullopt;
    std::string_view decoded(*detected);
    if (decoded.starts_with("\xEF\xBB\xBF"))
        decoded.remove_prefix(3);
    return Utf16Text::fromUtf8(decoded);
}

// A directive line: "#", a name of units other than "=", "#" and line ends,
// an optional "=", and the rest of the line as the value.
bool parseDirective(std::u16string_view line, std::u16string& name, std::u16string& value)
{
    if (line.size() < 2 || line.front() != u'#')
        return false;
    // With neither sign present find_first_of gives npos, which min clamps to the line end.
    // Example: "#CASE=y" gives nameEnd 5, name "CASE", value "y"; "#CASE" gives an empty value;
    // "#=x" gives nameEnd 1 and is rejected; "#A#B" gives name "A" and value "#B", since a second
    // '#' ends the name but stays in the value.
    const size_t nameEnd = std::min(line.find_first_of(u"=#", 1), line.size());
    if (nameEnd == 1)
        return false;
    name.assign(line.substr(1, nameEnd - 1));
    size_t valueStart = nameEnd;
    if (valueStart < line.size() && line[valueStart] == u'=')
        ++valueStart;
    value.assign(line.substr(valueStart));
    return true;
}

bool isGroupName(std::u16string_view name)
{
    return SyntaxText::lowerCase(name) == u"keyword";
}

bool isYes(const std::u16string* value)
{
    return value && (*value == u"y" || *value == u"Y");
}

// A 16-bit sign: the first unit, unless it is half of a surrogate pair,
// which could only split characters.
char16_t firstUnit(const std::u16string* value)
{
    if (!value || value->empty() || U16_IS_SURROGATE((*value)[0]))
        return 0;
    return (*value)[0];
}

} // namespace

StxParser::StxParser(const std::string& path)
{
    parserURL(path);
}

std::shared_ptr<const StxParser> StxParser::instanceWithStxFile(const std::optional<std::string>& path)
{
    if (!path)
        return std::make_shared<const StxParser>();
    return std::make_shared<const StxParser>(*path);
}

std::shared_ptr<const StxParser> StxParser::instanceWithText(std::u16string_view text)
{
    auto parser = std::make_shared<StxParser>();
    parser->parserText(text);
    return parser;
}

void StxParser::parserURL(const std::string& path)
{
    *this = StxParser();
    // Because of the reset above, an unreadable file leaves an empty description, not the one read
    // before.
    if (std::optional<std::u16string> text = readDefinition(path))
        parserText(*text);
}

void StxParser::parserText(std::u16string_view source)
{
    *this = StxParser();
    // After this the loop, and each group's parserText, split lines on LF alone.
    const std::u16string text = SyntaxText::unifyLineEnds(source);
    std::u16string name;
    std::u16string value;
    std::vector<std::shared_ptr<CodeKeywordItem>> groups;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find(u'\n', lineStart);
        const size_t next = lineEnd == std::u16string::npos ? text.size() : lineEnd + 1;
        if (lineEnd == std::u16string::npos)
            lineEnd = text.size();
        if (parseDirective(std::u16string_view(text).substr(lineStart, lineEnd - lineStart), name, value)) {
            // The loop still walks every line of a group's body, so a body line starting with '#'
            // is also taken as a directive.
            if (!isGroupName(name)) {
                formatInfo_.insert_or_assign(name, value);
            } else if (next < text.size()) {
                auto group = CodeKeywordItem::instanceWithTitle(value);
                // The tag is the count of groups kept so far, so an empty group uses up no index
                // and the tags run 0, 1, 2 in file order.
                group->setIndexTag(static_cast<int64_t>(groups.size()));
                group->parserText(text, next);
                if (!group->keywords().empty())
                    groups.push_back(std::move(group));
            }
        }
        lineStart = next;
    }
    // This must come before the tables are built, because CASE may appear after the groups in the
    // file.
    fillFields();
    for (auto& group : groups) {
        group->generatePatternHashTable(caseSensive_);
        keywordItems_.push_back(std::move(group));
    }
    fillAllKeywords();
}

int64_t StxParser::findKeyword(std::u16string_view word) const
{
    if (allKeywords_.empty())
        return -1;
    // When CASE is off the tables were built with case folding, so the word is lowered the same
    // way before the lookup.
    auto found = caseSensive_ ? allKeywords_.find(word) : allKeywords_.find(SyntaxText::lowerCase(word));
    return found == allKeywords_.end() ? -1 : static_cast<int64_t>(found->second);
}

void StxParser::setFormatValue(const std::u16string& name, const std::u16string& value)
{
    const bool wasCaseSensitive = caseSensive_;
    formatInfo_.insert_or_assign(name, value);
    fillFields();
    // Only a change of CASE makes the groups' tables stale; any other directive needs just the
    // fields refreshed.
    if (caseSensive_ == wasCaseSensitive)
        return;
    // The groups' tables fold case or not by the switch: rebuild them on
    // copies, since the groups may be shared with other descriptions.
    std::vector<std::shared_ptr<const CodeKeywordItem>> rebuilt;
    for (const auto& group : keywordItems_) {
        auto copy = std::make_shared<CodeKeywordItem>(*group);
        copy->generatePatternHashTable(caseSensive_);
        rebuilt.push_back(std::move(copy));
    }
    setKeywordItems(std::move(rebuilt));
}

void StxParser::setKeywordItems(std::vector<std::shared_ptr<const CodeKeywordItem>> items)
{
    keywordItems_ = std::move(items);
    fillAllKeywords();
}

void StxParser::fillFields()
{
    auto find = [this](std::u16string_view name) -> const std::u16string* {
        auto found = formatInfo_.find(std::u16string(name));
        return found == formatInfo_.end() ? nullptr : &found->second;
    };
    auto text = [&find](std::u16string_view name) {
        const std::u16string* value = find(name);
        return value ? *value : std::u16string();
    };

    quotetion1_ = firstUnit(find(u"QUOTATION1"));
    quotetion2_ = firstUnit(find(u"QUOTATION2"));
    continueQuote_ = isYes(find(u"CONTINUE_QUOTE"));
    isHtmlEmbeded_ = isYes(find(u"HTML_EMBEDDED"));
    caseSensive_ = isYes(find(u"CASE"));

    // An escape outside the BMP cannot be one 16-bit sign: no escape then.
    const std::u16string escape = text(u"ESCAPE");
    // Example: ESCAPE absent or "" gives a backslash, and "^^" gives "^".
    if (escape.empty())
        escape_ = u"\\";
    else
        escape_ = U16_IS_SURROGATE(escape[0]) ? std::u16string() : escape.substr(0, 1);

    lineComment_ = text(u"LINECOMMENT");
    // An empty LINECOMMENT counts as absent and falls back to LINECOMMENT1.
    if (lineComment_.empty())
        lineComment_ = text(u"LINECOMMENT1");
    lineComment2_ = text(u"LINECOMMENT2");
    commentOn_ = text(u"COMMENTON");
    commentOff_ = text(u"COMMENTOFF");
    commentOn2_ = text(u"COMMENTON2");
    commentOff2_ = text(u"COMMENTOFF2");
    delimiter_ = text(u"DELIMITER");
    scriptBegin_ = text(u"SCRIPTBEGIN");
    scriptEnd_ = text(u"SCRIPTEND");
}

void StxParser::fillAllKeywords()
{
    // Cleared first so that words from groups replaced by setKeywordItems do not linger.
    allKeywords_.clear();
    for (const auto& group : keywordItems_)
        for (const auto& [keyword, index] : group->patternHashTable())
            allKeywords_.insert_or_assign(keyword, index);
}
