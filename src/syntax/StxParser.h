#pragma once
// A syntax definition file (".stx") read into the description a scanner
// consults: quote, escape and comment signs, delimiters, script signs,
// three switches and the titled keyword groups.
//
// File format: lines "#NAME=value" are directives ("#NAME" alone gives the
// empty value); "#KEYWORD=title" opens a keyword group whose lines run to
// the next "#KEYWORD=" in any case. The file is read as UTF-8 (a BOM is
// skipped), else in the encoding detected; CR LF and CR end lines like LF.
//
// Once made and shared (std::shared_ptr<const StxParser>) a description is
// never changed; a scanner that needs other signs copies it and changes its
// copy before sharing that.

#include "syntax/CodeKeywordItem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class StxParser {
public:
    // An empty description: no directives, no groups, no signs, no escape.
    StxParser() = default;
    // Reads the file at path; a file that cannot be read leaves the
    // description empty.
    explicit StxParser(const std::string& path);
    static std::shared_ptr<const StxParser> instanceWithStxFile(const std::optional<std::string>& path);
    // The same over a definition already in memory.
    static std::shared_ptr<const StxParser> instanceWithText(std::u16string_view text);

    // Replaces the description by the file's (empty when unreadable).
    void parserURL(const std::string& path);
    // Replaces the description by the text's. Line ends may be LF, CR LF or CR.
    void parserText(std::u16string_view text);

    // The group index (indexTag) that holds word, or -1. Without CASE the
    // word is lower-cased first.
    int64_t findKeyword(std::u16string_view word) const;

    // Every directive as written, name to value; a later one of the same
    // name wins.
    const std::map<std::u16string, std::u16string>& formatInfo() const { return formatInfo_; }

    // CONTINUE_QUOTE, CASE and HTML_EMBEDDED: true only for "y" or "Y".
    bool continueQuote() const { return continueQuote_; }
    bool caseSensive() const { return caseSensive_; }
    bool isHtmlEmbeded() const { return isHtmlEmbeded_; }
    // First unit of QUOTATION1 / QUOTATION2; 0 when absent or empty.
    char16_t quotetion1() const { return quotetion1_; }
    char16_t quotetion2() const { return quotetion2_; }

    // The groups that hold at least one keyword, in file order.
    const std::vector<std::shared_ptr<const CodeKeywordItem>>& keywordItems() const { return keywordItems_; }

    // ESCAPE cut to its first unit; a backslash when ESCAPE is absent or
    // empty; "" (no escape) in an empty description or when ESCAPE starts
    // outside the BMP.
    const std::u16string& escape() const { return escape_; }
    // LINECOMMENT, else LINECOMMENT1.
    const std::u16string& lineComment() const { return lineComment_; }
    const std::u16string& lineComment2() const { return lineComment2_; }
    const std::u16string& commentOn() const { return commentOn_; }
    const std::u16string& commentOff() const { return commentOff_; }
    const std::u16string& commentOn2() const { return commentOn2_; }
    const std::u16string& commentOff2() const { return commentOff2_; }
    // Characters that end a word, besides white space.
    const std::u16string& delimiter() const { return delimiter_; }
    const std::u16string& scriptBegin() const { return scriptBegin_; }
    const std::u16string& scriptEnd() const { return scriptEnd_; }

    // Keyword (lower-cased unless CASE) to its group's index; a keyword in
    // two groups maps to the later.
    const U16StringTable<uint64_t>& allKeywords() const { return allKeywords_; }

    // For a copy being prepared: set one directive (the fields follow it),
    // or replace the groups (allKeywords follows them).
    void setFormatValue(const std::u16string& name, const std::u16string& value);
    void setKeywordItems(std::vector<std::shared_ptr<const CodeKeywordItem>> items);

private:
    void fillFields();
    void fillAllKeywords();

    std::map<std::u16string, std::u16string> formatInfo_;
    bool continueQuote_ = false;
    bool caseSensive_ = false;
    bool isHtmlEmbeded_ = false;
    char16_t quotetion1_ = 0;
    char16_t quotetion2_ = 0;
    std::vector<std::shared_ptr<const CodeKeywordItem>> keywordItems_;
    std::u16string escape_;
    std::u16string lineComment_;
    std::u16string lineComment2_;
    std::u16string commentOn_;
    std::u16string commentOff_;
    std::u16string commentOn2_;
    std::u16string commentOff2_;
    std::u16string delimiter_;
    std::u16string scriptBegin_;
    std::u16string scriptEnd_;
    U16StringTable<uint64_t> allKeywords_;
};
