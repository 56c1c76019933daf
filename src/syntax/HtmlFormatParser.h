#pragma once
// The HTML scanner. Instead of the base loop it walks from tag to tag: text
// between tags is skipped, comments are recorded, start tags with their
// attributes and values and end tags become elements, and the content of
// "script" and "style" elements goes to scanners of their languages. It is
// the base of the server-page scanners, the web-archive reader finds its
// links through it, and it answers an editor's completion questions
// (closing tags, attribute values, file names).

#include "syntax/CodeFormatParser.h"

#include <string>
#include <vector>

class HtmlFormatParser : public CodeFormatParser {
public:
    std::string defaultStxName() const override { return "html5.stx"; }
    int32_t defaultAccessoryType() const override { return 1; }
    bool isSupportPreview() const override { return true; }
    // Whether a comment opening "<!--#" is a server-side include directive.
    virtual bool isCheckIncludFile() const { return false; }

    void parserDetail() override;
    // A run of characters other than the definition's delimiters.
    platform::Range scanElementName() override;

    // A comment whose first character the condition accepts, read as a
    // directive tag (its attributes inside the comment) and recorded as an
    // element; NO, nothing recorded, when it is no such directive.
    bool checkIncludFile(platform::Range comment, const CharCondition& eleBlock);
    // An end tag at the position, recorded. YES when the position moved:
    // after "</" a malformed rest is passed over, not rescanned.
    bool skipEndNode();
    // A declaration such as "<!DOCTYPE ...>": names to the first keyword
    // list, values and quoted texts to the quotes. NO when not at "<".
    bool skipNotHtmlNode();
    // To the next "<" (or, in a page with embedded Ruby, a "%" line).
    void skipTextNoRetrun();
    platform::Range skipText();

    // The text without its markup: every element, every embedded scanner's
    // range and every comment removed.
    std::u16string getHtmlText() const;
    // Those ranges clipped to the text, merged where they overlap or touch,
    // by descending start.
    std::vector<platform::Range> sortedAllElementsRange() const;
    // The scanned text with the ranges (as sortedAllElementsRange gives them) removed.
    std::u16string replaceAllElementsWithEmpty(const std::vector<platform::Range>& ranges) const;
    // The first start tag of that name, ignoring case.
    std::shared_ptr<CodeElement> findFirstElementByName(std::u16string_view name) const;

    // --- completion (HtmlFormatParserCompletion.cpp) ----------------------------

    const SuggestTable& elementWithAttributeValue() const override;
    std::vector<std::string> greaterCharNoAction() const override;
    std::map<std::string, int> greaterCharNoContent() const override;
    // Comments and other patterns block suggestions; quotes (attribute
    // values) do not.
    bool isCurrentOffsetNoSuggest(platform::Range range) const override;
    bool isCanLoadSuggestItems(SuggestFields* fields, const std::u16string& lastInputString,
                               platform::Range selRange, int64_t* stxFieldType) override;
    std::vector<std::u16string> searchText(const std::u16string& text, const std::u16string& tail,
                                           const SuggestFields& attributes, int64_t stxFieldType) override;
    using CodeFormatParser::searchText;
    // Entries of the folder whose names begin with the prefix (ignoring
    // case; all for an empty one), then the files of each such sub-folder,
    // relative to the folder.
    static void searchFiles(std::vector<std::u16string>& results, const std::string& folder,
                            std::u16string_view prefix);
    int64_t selectedKeywordsItemFocusDiff(platform::Range range) override;
    std::shared_ptr<CodeElement> getElementItemNeedEnd(const std::vector<std::shared_ptr<CodeElement>>& elements,
                                                       const std::shared_ptr<CodeElement>& element) override;
    void loadSuggestItems(ICodeEditor& editor) override;

private:
    void scanTurn();
    bool isErbLineAt(int64_t index) const;
    bool closeTypedTag(ICodeEditor& editor, int64_t cursor);
    bool closeOpenElement(ICodeEditor& editor, int64_t cursor);
    bool indentClosingTag(ICodeEditor& editor, int64_t cursor);
};
