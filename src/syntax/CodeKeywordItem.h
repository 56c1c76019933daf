#pragma once
// One titled keyword group of a syntax definition: its kind (from the
// title), its keywords in file order and the table the scanner looks
// words up in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Hashing that lets a table keyed by std::u16string be asked with a view,
// so looking a scanned word up copies nothing.
struct U16StringHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
};

template <typename Value>
using U16StringTable = std::unordered_map<std::u16string, Value, U16StringHash, std::equal_to<>>;

class CodeKeywordItem {
public:
    // Kinds of group, found from words in the title.
    enum KeywordType : int64_t {
        kOther = 1,
        kKeywords = 2,
        kAttributes = 4,
        kFunctions = 8,
        kObjects = 16,
        kValues = 32,
    };

    // Keeps the title and sets the kind from it.
    explicit CodeKeywordItem(std::u16string title);
    static std::shared_ptr<CodeKeywordItem> instanceWithTitle(std::u16string title);

    // The first kind whose words occur anywhere in the lower-cased title:
    // "tags", "reserved", "keyword(s)" give kKeywords; "propert(y|ies)",
    // "attribute(s)" kAttributes; "method(s)", "function(s)" kFunctions;
    // "object(s)", "class" kObjects; "quote(s)", "value" kValues; else kOther.
    static int64_t keywordTypeForTitle(std::u16string_view title);

    int64_t keywordType() const { return keywordType_; }
    const std::u16string& title() const { return title_; }
    const std::u16string& comment() const { return comment_; }
    // Index among the groups the definition kept, from 0.
    int64_t indexTag() const { return indexTag_; }
    void setIndexTag(int64_t index) { indexTag_ = index; }
    const std::vector<std::u16string>& keywords() const { return keywords_; }
    // The lower-case form of each keyword, in the same order.
    const std::vector<std::u16string>& keywordsCaseOptions() const { return keywordsCaseOptions_; }
    // Keyword (lower-cased unless built case-sensitive) to indexTag.
    const U16StringTable<uint64_t>& patternHashTable() const { return patternHashTable_; }

    // Reads the group's lines: from startIndex (just after its title line)
    // up to the next "#KEYWORD=" in any case, or the end of the text. Lines
    // end at LF (CR LF and CR must have been made LF before).
    void parserText(std::u16string_view text, size_t startIndex);
    // One line of a group, trimmed: "#" alone is skipped, ";..." sets the
    // comment, "^..." is the keyword after the caret, anything else is a
    // keyword as written.
    void parserLine(std::u16string_view line);
    void addItem(std::u16string keyword);
    // Rebuilds patternHashTable; a case-insensitive table folds keywords
    // that differ only in case into one key.
    void generatePatternHashTable(bool caseSensitive);

    // \b(?:k1|k2|...)\b with every keyword escaped, so "(" or "++" match
    // themselves; "" when the group has no keyword.
    std::u16string patternString() const;

private:
    int64_t keywordType_ = kOther;
    std::u16string title_;
    std::u16string comment_;
    int64_t indexTag_ = 0;
    std::vector<std::u16string> keywords_;
    std::vector<std::u16string> keywordsCaseOptions_;
    U16StringTable<uint64_t> patternHashTable_;
};
