/*
 * Builds one keyword group of a syntax definition. The constructor sets the group's kind from its
 * title; parserText cuts the group's body out of the whole definition text and feeds it, line by
 * line, to parserLine, which files each line as a comment or a keyword. Each keyword is kept both
 * as written and lower-cased, in two vectors that share an index. generatePatternHashTable
 * rebuilds the lookup table from one of them and maps every key to indexTag, so it must be called
 * again after keywords are added or the tag changes. patternString joins the keywords into one
 * escaped ICU alternation.
 */
#include "syntax/CodeKeywordItem.h"

#include "syntax/SyntaxText.h"

#include <array>
#include <initializer_list>

namespace {

struct KindRule {
    int64_t kind;
    std::initializer_list<std::u16string_view> words;
};

// First rule whose word occurs anywhere in the lower-cased title wins, so
// "attribute values" is an attribute group, not a value group.
const std::array<KindRule, 5> kKindRules{{
    {CodeKeywordItem::kKeywords, {u"tags", u"reserved", u"keywords", u"keyword"}},
    {CodeKeywordItem::kAttributes, {u"properties", u"property", u"attributes", u"attribute"}},
    {CodeKeywordItem::kFunctions, {u"methods", u"functions", u"function", u"method"}},
    {CodeKeywordItem::kObjects, {u"objects", u"class", u"object"}},
    {CodeKeywordItem::kValues, {u"quote", u"quotes", u"value"}},
}};

constexpr std::u16string_view kGroupMarker = u"#keyword=";

// Position of the next "#KEYWORD=" in any case at or after from, or npos.
size_t findGroupMarker(std::u16string_view text, size_t from)
{
    // The '#' is already matched by find, so the comparison starts at offset 1; only ASCII letters
    // are folded to lower case, and "#Keyword=" matches just as "#KEYWORD=" does.
    for (size_t at = text.find(u'#', from); at != std::u16string_view::npos; at = text.find(u'#', at + 1)) {
        if (text.size() - at < kGroupMarker.size())
            return std::u16string_view::npos;
        bool same = true;
        for (size_t i = 1; i < kGroupMarker.size() && same; ++i) {
            char16_t unit = text[at + i];
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit - u'A' + u'a');
            same = unit == kGroupMarker[i];
        }
        if (same)
            return at;
    }
    return std::u16string_view::npos;
}

bool isRegexWordUnit(char16_t unit)
{
    // Every unit from 0x80 up, surrogates included, is left unescaped, so non-ASCII signs go into
    // the pattern as written.
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
           || unit == u'_' || unit >= 0x80;
}

} // namespace

CodeKeywordItem::CodeKeywordItem(std::u16string title)
    : keywordType_(keywordTypeForTitle(title)), title_(std::move(title)) {}

std::shared_ptr<CodeKeywordItem> CodeKeywordItem::instanceWithTitle(std::u16string title)
{
    return std::make_shared<CodeKeywordItem>(std::move(title));
}

int64_t CodeKeywordItem::keywordTypeForTitle(std::u16string_view title)
{
    const std::u16string lower = SyntaxText::lowerCase(title);
    for (const KindRule& rule : kKindRules)
        for (std::u16string_view word : rule.words)
            if (lower.find(word) != std::u16string::npos)
                return rule.kind;
    return kOther;
}

void CodeKeywordItem::parserText(std::u16string_view text, size_t startIndex)
{
    // A startIndex equal to the text's size gives an empty group, whose single empty line
    // parserLine skips.
    if (startIndex > text.size())
        return;
    const size_t end = std::min(findGroupMarker(text, startIndex), text.size());
    const std::u16string_view group = text.substr(startIndex, end - startIndex);
    size_t lineStart = 0;
    // The <= lets the last line be read even without a closing LF: "if\nelse" gives "if" and
    // "else", and a trailing LF adds an empty line that is skipped.
    while (lineStart <= group.size()) {
        size_t lineEnd = group.find(u'\n', lineStart);
        if (lineEnd == std::u16string_view::npos)
            lineEnd = group.size();
        parserLine(group.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
    }
}

void CodeKeywordItem::parserLine(std::u16string_view line)
{
    line = SyntaxText::trim(line);
    if (line.empty() || line == u"#")
        return;
    if (line.front() == u';') {
        // Each ";" line replaces the previous comment, so only the last one is kept.
        comment_ = std::u16string(SyntaxText::trim(line.substr(1)));
        return;
    }
    if (line.front() == u'^') {
        // The caret lets a keyword begin with ';', as in "^;" giving ";"; a caret on its own adds
        // nothing.
        if (line.size() > 1)
            addItem(std::u16string(line.substr(1)));
        return;
    }
    addItem(std::u16string(line));
}

void CodeKeywordItem::addItem(std::u16string keyword)
{
    keywordsCaseOptions_.push_back(SyntaxText::lowerCase(keyword));
    keywords_.push_back(std::move(keyword));
}

void CodeKeywordItem::generatePatternHashTable(bool caseSensitive)
{
    patternHashTable_.clear();
    patternHashTable_.reserve(keywords_.size());
    // Keys that collide, whether duplicates or case variants, all map to the same indexTag, so the
    // later insert just rewrites an equal value.
    const std::vector<std::u16string>& keys = caseSensitive ? keywords_ : keywordsCaseOptions_;
    for (const std::u16string& key : keys)
        patternHashTable_.insert_or_assign(key, static_cast<uint64_t>(indexTag_));
}

std::u16string CodeKeywordItem::patternString() const
{
    if (keywords_.empty())
        return {};
    // Escaping example: the keyword "a.b" gives \b(?:a\.b)\b, so the dot matches only itself.
    std::u16string pattern = u"\\b(?:";
    for (size_t i = 0; i < keywords_.size(); ++i) {
        if (i > 0)
            pattern += u'|';
        // A backslash before any ASCII sign makes it literal in ICU patterns;
        // letters, digits and non-ASCII stand for themselves.
        for (char16_t unit : keywords_[i]) {
            if (!isRegexWordUnit(unit))
                pattern += u'\\';
            pattern += unit;
        }
    }
    pattern += u")\\b";
    return pattern;
}
