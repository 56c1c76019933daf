// The HTML scanner's answers to a source editor: what is under the cursor
// inside a tag, which values and file names to offer, and how to close the
// tag the user is typing.

#include "syntax/HtmlFormatParser.h"

#include "base/files/FileUtil.h"
#include "base/text/Utf16Text.h"
#include "syntax/ICodeEditor.h"
#include "syntax/SyntaxText.h"

#include <algorithm>

namespace {

// Equal when the case-insensitive comparison returns zero; tag and attribute names are compared
// this way.
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return Utf16Text::caseInsensitiveCompare(a, b) == 0;
}

// Returns a pointer to the field's value only when the name is present and holds the alternative
// T. It returns null when the name is absent or holds another type, so every caller checks before
// reading.
template <class T>
const T* field(const SuggestFields& fields, const std::string& name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : std::get_if<T>(&found->second);
}

// Gives the path relative to the folder, without leading slashes, as UTF-16. A failed UTF-8
// conversion gives an empty name.
std::u16string relativeName(const std::string& path, const std::string& folder)
{
    std::string relative = FileUtil::getRelativePath(path, folder);
    // If the relative path is only slashes, find_first_not_of returns npos and the whole string is
    // erased.
    relative.erase(0, relative.find_first_not_of('/'));
    return Utf16Text::fromUtf8(relative).value_or(std::u16string());
}

} // namespace

bool HtmlFormatParser::isCurrentOffsetNoSuggest(platform::Range range) const
{
    return isCurrentOffsetInComment(range) || isCurrentOffsetInOther(range);
}

// Finds the tag start around the selection and rescans just that tag to find the piece the
// selection falls in. The fields are the element name, then the attribute name, then the unquoted
// value, each with its range. The field type is the most specific of tag name, attribute name or
// attribute value.
bool HtmlFormatParser::isCanLoadSuggestItems(SuggestFields* fields, const std::u16string& lastInputString,
                                             platform::Range selRange, int64_t* stxFieldType)
{
    // Outputs are passed as null, so only the base class's yes or no counts here.
    if (!CodeFormatParser::isCanLoadSuggestItems(nullptr, lastInputString, selRange, nullptr))
        return false;
    const platform::Range open = foundFirstPriority(selRange, u'<', u'>');
    // There is no tag start, or its "<" lies in a comment or another blocked pattern, so nothing
    // is offered.
    if (open.length == 0 || isCurrentOffsetNoSuggest(platform::Range{open.location, 1}))
        return false;

    // Only read the tag: the scan's lists stay as they are.
    const int64_t saved = currentIndex_;
    currentIndex_ = static_cast<int64_t>(open.location);
    const std::shared_ptr<CodeElement> element = scanHtmlElementWithCondition(lastIndex_);
    // Restored at once, so the main scan later resumes where it stood.
    currentIndex_ = saved;
    const CodeElement* piece = element ? element->findElementByRange(selRange) : nullptr;
    // The selection lies in no piece of the tag: suggestions still load, with the fields and type
    // left untouched.
    if (!piece)
        return true;

    SuggestFields found;
    found["eleName"] = currentRange(element->range());
    found["eleNameRange"] = element->range();
    // The piece's type as an integer, for later lookups.
    found["searchTag"] = static_cast<int64_t>(piece->type());
    int64_t type = FieldTagName;
    if (piece->type() == CodeElement::AttributeName || piece->type() == CodeElement::AttributeValue) {
        // A value's attribute is its parent; a value with no parent offers nothing.
        const CodeElement* attribute = piece->type() == CodeElement::AttributeName ? piece : piece->parent();
        if (!attribute)
            return false;
        found["attrName"] = currentRange(attribute->range());
        found["attrNameRange"] = attribute->range();
        type = FieldAttributeName;
    }
    if (piece->type() == CodeElement::AttributeValue) {
        platform::Range value = piece->range();
        if (piece->attributeFlag() != 0 && value.length > 0) {
            // Without its quotes; a value still being typed has no closing one.
            const bool closed = value.length > 1 && currentCharStatic(static_cast<int64_t>(value.end()) - 1) ==
                                                          static_cast<char16_t>(piece->attributeFlag());
            // For example, "ab" at 10 with length 4 is closed and becomes {11,2}; "ab still being
            // typed at 10 with length 3 also becomes {11,2}.
            value = platform::Range{value.location + 1, value.length - (closed ? 2 : 1)};
        }
        // An empty value, such as a lone opening quote (length 1 becomes 0), offers nothing.
        if (value.length == 0)
            return false;
        found["attrValue"] = currentRange(value);
        found["attrValueRange"] = value;
        type = FieldAttributeValue;
    }
    // The outputs are written only on this success path, and only where the caller passed a
    // pointer.
    if (fields)
        *fields = std::move(found);
    if (stxFieldType)
        *stxFieldType = type;
    return true;
}

std::vector<std::u16string> HtmlFormatParser::searchText(const std::u16string& text, const std::u16string& tail,
                                                         const SuggestFields& attributes, int64_t stxFieldType)
{
    // Only non-empty attribute values get their own handling; every other field goes to the base
    // search.
    if (stxFieldType != FieldAttributeValue || text.empty())
        return CodeFormatParser::searchText(text, tail, attributes, stxFieldType);

    std::u16string search = text;
    const platform::Range* valueRange = field<platform::Range>(attributes, "attrValueRange");
    const uint64_t termEnd = std::min<uint64_t>(searchTermLocation(), static_cast<uint64_t>(textLength_));
    // The search covers the value from its start up to searchTermLocation() (clamped to the text
    // length). For example, a value at 20 with the term at 23 gives three characters.
    if (valueRange && valueRange->location < termEnd)
        search = currentRange(platform::Range{valueRange->location, termEnd - valueRange->location});
    // A quote character of 0 never counts, so an unset quote setting trims nothing.
    const auto isQuote = [this](char16_t c) { return c != 0 && (c == quotetion1_ || c == quotetion2_); };
    while (!search.empty() && isQuote(search.front()))
        search.erase(0, 1);
    while (!search.empty() && isQuote(search.back()))
        search.pop_back();

    // Static, so the reference taken when a field is absent stays valid.
    static const std::u16string kNone;
    const std::u16string* attrName = field<std::u16string>(attributes, "attrName");
    const std::u16string* eleName = field<std::u16string>(attributes, "eleName");
    const std::u16string& attribute = attrName ? *attrName : kNone;
    std::vector<std::u16string> results;
    // For href and src, backslashes count as slashes. Text before the last slash names a subfolder
    // of the document's folder, and text after it is the prefix. For example, "img/lo" lists
    // folder + "/img" with prefix "lo".
    if (equalsIgnoringCase(attribute, u"href") || equalsIgnoringCase(attribute, u"src")) {
        std::replace(search.begin(), search.end(), u'\\', u'/');
        const size_t slash = search.rfind(u'/');
        std::string folder = folderPath();
        if (slash != std::u16string::npos)
            folder += "/" + Utf16Text::toUtf8(std::u16string_view(search).substr(0, slash));
        searchFiles(results, folder, slash == std::u16string::npos ? search : search.substr(slash + 1));
        return results;
    }

    const std::u16string& element = eleName ? *eleName : kNone;
    // The table's keys are looked up in lower case. Values match by case-insensitive prefix and
    // keep the table's order and case; an empty search returns them all.
    const auto row = suggestAttributeAndValue_->find(Utf16Text::toUtf8(SyntaxText::lowerCase(element)));
    if (row != suggestAttributeAndValue_->end()) {
        const auto values = row->second.find(Utf16Text::toUtf8(SyntaxText::lowerCase(attribute)));
        if (values != row->second.end()) {
            const std::u16string lowerSearch = SyntaxText::lowerCase(search);
            for (const std::string& value : values->second) {
                const std::u16string wide = Utf16Text::fromUtf8(value).value_or(std::u16string());
                if (SyntaxText::lowerCase(wide).starts_with(lowerSearch))
                    results.push_back(wide);
            }
            // Once the element has a row for this attribute, the base search is skipped even when
            // nothing matched.
            return results;
        }
    }
    // The base search gets the quote-trimmed text, not the raw input.
    return CodeFormatParser::searchText(search, tail, attributes, FieldAttributeValue);
}

void HtmlFormatParser::searchFiles(std::vector<std::u16string>& results, const std::string& folder,
                                   std::u16string_view prefix)
{
    const std::u16string lowerPrefix = SyntaxText::lowerCase(prefix);
    std::vector<std::string> entries = FileUtil::getCurrentFilesAndFoldersFullPath(folder);
    // Sorted, so folder entries appear in path order before any sub-folder's files.
    std::sort(entries.begin(), entries.end());
    std::erase_if(entries, [&lowerPrefix](const std::string& path) {
        const std::u16string name = Utf16Text::fromUtf8(FileUtil::getFileName(path)).value_or(std::u16string());
        return !SyntaxText::lowerCase(name).starts_with(lowerPrefix);
    });
    for (const std::string& entry : entries)
        results.push_back(relativeName(entry, folder));
    // A listing of an entry that is no folder is empty: one look each.
    for (const std::string& entry : entries) {
        // Each file is named relative to the original folder, so it reads as "sub/file".
        std::vector<std::string> files = FileUtil::getCurrentFilesFullPath(entry);
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            results.push_back(relativeName(file, folder));
    }
}

int64_t HtmlFormatParser::selectedKeywordsItemFocusDiff(platform::Range range)
{
    const CodeFormatParser* responsible = getCodeFormatParserByAccessoryType();
    // Asks the scanner chosen by getCodeFormatParserByAccessoryType. The bound check comes before
    // chars_ is indexed.
    if (!responsible->isCurrentOffsetInQuote(range) || range.location >= static_cast<uint64_t>(textLength_))
        return 0;
    const char16_t c = chars_[range.location];
    // Returns 1 only when the selection starts on a double or single quote inside a quoted value,
    // otherwise 0.
    return c == u'"' || c == u'\'' ? 1 : 0;
}

std::shared_ptr<CodeElement> HtmlFormatParser::getElementItemNeedEnd(
    const std::vector<std::shared_ptr<CodeElement>>& elements, const std::shared_ptr<CodeElement>& element)
{
    const auto at = std::find(elements.begin(), elements.end(), element);
    // A null element, or one not in the list, has nothing to close.
    if (!element || at == elements.end())
        return nullptr;
    // What is still open at the element: each end tag closes the nearest
    // open element of its name before it.
    std::vector<std::shared_ptr<CodeElement>> open;
    // Stops after the given element, so the element itself counts as open.
    for (auto it = elements.begin(); it != at + 1; ++it) {
        // Anything that is not an end tag is pushed, so the result may also be a non-start
        // element.
        if ((*it)->type() != CodeElement::EndTag) {
            open.push_back(*it);
            continue;
        }
        const std::u16string name = currentRange((*it)->range());
        // Searches from the newest open item; an end tag with no open match is ignored. For
        // example, <ul><li></li> leaves [ul] open, so ul is returned.
        const auto match = std::find_if(open.rbegin(), open.rend(), [&](const std::shared_ptr<CodeElement>& item) {
            return item->type() == CodeElement::StartTag && equalsIgnoringCase(currentRange(item->range()), name);
        });
        if (match != open.rend())
            open.erase(std::next(match).base());
    }
    return open.empty() ? nullptr : open.back();
}

// --- closing tags as the user types ---------------------------------------------------------

void HtmlFormatParser::loadSuggestItems(ICodeEditor& editor)
{
    // Restarted on every input, even when a handler below consumes it.
    editor.onStartTimer();
    // Set when this scanner inserted text itself, so that insertion is not treated as typing.
    if (!isIgnoreLastInput()) {
        const uint64_t selected = editor.onSelectedRange().location;
        const int64_t cursor = static_cast<int64_t>(std::min<uint64_t>(selected, static_cast<uint64_t>(textLength_)));
        // The input counts as a newline only when every character is a line end.
        const bool newline = !lastInputString().empty() &&
                             std::all_of(lastInputString().begin(), lastInputString().end(), isLineEnd);
        // When a handler returns true, the editor is not asked for suggestions. closeTypedTag
        // always returns true, so a typed ">" never loads them.
        if ((lastInputString() == u">" && closeTypedTag(editor, cursor)) ||
            (lastInputString() == u"/" && closeOpenElement(editor, cursor)) ||
            (newline && indentClosingTag(editor, cursor)))
            return;
    }
    // Cleared here, so exactly one input is skipped.
    setIsIgnoreLastInput(false);
    editor.onLoadSuggestItems(false);
}

bool HtmlFormatParser::closeTypedTag(ICodeEditor& editor, int64_t cursor)
{
    const int64_t greater = cursor - 1;
    // A self-closing "/>" needs no closing tag.
    if (previousCharIgnoreWhiteSpace(greater) == u'/')
        return true;
    const platform::Range open =
        foundFirstPriority(platform::Range{static_cast<uint64_t>(std::max<int64_t>(greater, 0)), 0}, u'<', u'>');
    if (open.length == 0)
        return true;
    const int64_t saved = currentIndex_;
    currentIndex_ = static_cast<int64_t>(open.location) + 1;
    const std::u16string name = currentRange(scanElementName());
    currentIndex_ = saved;
    const std::string lower = Utf16Text::toUtf8(SyntaxText::lowerCase(name));
    const std::vector<std::string> noAction = greaterCharNoAction();
    // An empty name, or a name such as "!doctype", gets nothing inserted.
    if (name.empty() || std::find(noAction.begin(), noAction.end(), lower) != noAction.end())
        return true;
    if (greaterCharNoContent().contains(lower)) {
        setIsIgnoreLastInput(true);
        // The typed ">" at [greater, cursor) becomes "/>", so "<br>" turns into "<br/>". The flag
        // keeps that insertion from being handled again.
        editor.onReplaceString(u"/>", greater, cursor, 0);
        return true;
    }
    const std::u16string closing = u"</" + name + u">";
    // For "div", this inserts "</div>" and moves the cursor back 6, leaving it between the two
    // tags.
    editor.onInputString(closing, -static_cast<int64_t>(closing.size()));
    return true;
}

bool HtmlFormatParser::closeOpenElement(ICodeEditor& editor, int64_t cursor)
{
    // Acts only when the last two characters are "</".
    if (cursor < 2 || currentCharStatic(cursor - 2) != u'<')
        return false;
    const std::shared_ptr<CodeElement> before = getRangeDistanceNearItems(static_cast<uint64_t>(cursor), elementItems_);
    const std::shared_ptr<CodeElement> needEnd = before ? getElementItemNeedEnd(elementItems_, before) : nullptr;
    if (needEnd) {
        setIsIgnoreLastInput(true);
        // Completes "</" with the open element's name and ">", with the cursor after it. For
        // example, it becomes "</p>".
        editor.onInputString(currentRange(needEnd->range()) + u">", 0);
    }
    // Returns true even when nothing is open, so typing "</" never loads suggestions.
    return true;
}

bool HtmlFormatParser::indentClosingTag(ICodeEditor& editor, int64_t cursor)
{
    // Acts only when the character before the newline, skipping whitespace, is ">".
    if (previousCharIgnoreWhiteSpace(cursor) != u'>')
        return false;
    const uint64_t location = static_cast<uint64_t>(cursor);
    const std::shared_ptr<CodeElement> before = getRangeDistanceNearItems(location, elementItems_);
    const std::shared_ptr<CodeElement> after = getRangeDistanceNearItemsNext(location, elementItems_);
    // Needs an element before the cursor and one after it, and the first must start before the
    // cursor.
    if (!before || !after || before->fullRange().location >= location)
        return true;
    // The first element stands alone on its line after its indentation; the
    // second starts the line after the cursor.
    const int64_t open = static_cast<int64_t>(before->fullRange().location);
    int64_t lineStart = open;
    while (lineStart > originIndex_ && (chars_[lineStart - 1] == u' ' || chars_[lineStart - 1] == u'\t'))
        --lineStart;
    // The opening element stands alone when only spaces or tabs precede it since the text start or
    // a line end.
    const bool alone = lineStart == originIndex_ || isLineEnd(chars_[lineStart - 1]);
    const bool followsNewline = isLineEnd(previousOneChar(static_cast<int64_t>(after->fullRange().location)));
    // Both elements must have the same name, ignoring case, as in <div> and </div>.
    if (!alone || !followsNewline ||
        !equalsIgnoringCase(currentRange(before->range()), currentRange(after->range())))
        return true;
    // A line of its own for the closing tag, indented like the opening one;
    // the cursor stays on the empty line between them.
    const std::u16string insert =
        std::u16string(1, lineStart > originIndex_ ? chars_[lineStart - 1] : u'\n') +
        std::u16string(text().substr(static_cast<size_t>(lineStart), static_cast<size_t>(open - lineStart)));
    // Inserts a line end plus the opening tag's indentation, then steps back over it. For example,
    // "  <div>\n|</div>" gets "\n  ", leaving the cursor on the empty line and "  </div>" below
    // it.
    editor.onInputString(insert, -static_cast<int64_t>(insert.size()));
    return true;
}
