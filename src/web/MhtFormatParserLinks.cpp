// Finding the links between unpacked parts. Every page's elements are
// walked once against an index of the parts' references, and every style
// sheet is searched once for all image locations together: the cost grows
// with the size of the archive, not with the square of its parts.
#include "web/MhtFormatParser.h"
#include "web/MhtLocationMatcher.h"

#include "base/text/StringUtil.h"
#include "base/text/Utf16Text.h"
#include "syntax/CodeElement.h"
#include "syntax/CodeFormatParser.h"
#include "web/MhtPaths.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

namespace {

std::u16string lowerAscii(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    return lower;
}

bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }

// The text a part is referred to by: its "cid:" when it has one, else its
// location.
std::u16string referenceOf(const MhtFile& part)
{
    const std::string& reference = part.cid().empty() ? part.location() : part.cid();
    return Utf16Text::fromUtf8(reference).value_or(u"");
}

struct AttributeValue {
    platform::Range range;
    std::u16string key; // without quotes, URL-decoded
};

// The value of the element's first attribute of that name, read as
// CodeElement::findRangeWithAttriNameAndValue compares it.
std::optional<AttributeValue> attributeValue(const CodeElement& element, std::u16string_view name,
                                             std::u16string_view text)
{
    for (const auto& child : element.children()) {
        const platform::Range nameRange = platform::clipped(child->range(), text.size());
        if (lowerAscii(text.substr(nameRange.location, nameRange.length)) != name)
            continue;
        if (!child->value())
            return std::nullopt;
        platform::Range range = platform::clipped(child->value()->range(), text.size());
        std::u16string value(text.substr(range.location, range.length));
        if (value.size() >= 3) {
            if (value.front() == value.back() && isQuote(value.front())) {
                range = platform::Range{range.location + 1, range.length - 2};
                value = value.substr(1, value.size() - 2);
            }
            if (auto decoded = Utf16Text::fromUtf8(StringUtil::decodeUrl(Utf16Text::toUtf8(value))))
                value = std::move(*decoded);
        }
        return AttributeValue{range, std::move(value)};
    }
    return std::nullopt;
}

// The link text for `target` written into a part in `folder`.
std::u16string linkTo(const MhtFile& target, const MhtFile& from)
{
    const std::string path = MhtPaths::relativePath(target.fullRelativePath(), from.folderPath());
    return Utf16Text::fromUtf8(MhtPaths::escapedForLink(path)).value_or(u"");
}

} // namespace

std::vector<platform::Range> MhtFormatParser::findLocation(const MhtFile& target, const MhtFile& page)
{
    const std::u16string reference = Utf16Text::fromUtf8(target.cid().empty() ? target.location() : target.cid())
                                         .value_or(u"");
    if (reference.empty())
        return {};
    auto ranges = page.findAttriNameAndValue(u"href", reference);
    const auto sources = page.findAttriNameAndValue(u"src", reference);
    ranges.insert(ranges.end(), sources.begin(), sources.end());
    return ranges;
}

MhtFormatParser::LinkTargets MhtFormatParser::pageLinkTargets(const std::vector<MhtFile*>& pages) const
{
    LinkTargets targets;
    for (const auto& file : files_) {
        const auto page = std::find(pages.begin(), pages.end(), file.get());
        const LinkTarget target{file.get(), static_cast<size_t>(page - pages.begin())};
        // The first part of a reference wins, in either map.
        if (std::u16string key = referenceOf(*file); !key.empty()) {
            targets.folded.try_emplace(lowerAscii(key), target);
            targets.exact.try_emplace(std::move(key), target);
        }
    }
    return targets;
}

// A link that names a part exactly goes to that part; one that differs
// only in letter case goes to the first part so named, when none matches.
const MhtFormatParser::LinkTarget* MhtFormatParser::LinkTargets::find(const std::u16string& reference) const
{
    if (const auto found = exact.find(reference); found != exact.end())
        return &found->second;
    const auto found = folded.find(lowerAscii(reference));
    return found == folded.end() ? nullptr : &found->second;
}

// A page's links to later pages and to every part that is not a page are
// rewritten; links back to the main page or to earlier pages stay.
void MhtFormatParser::addPageLinks(size_t index, MhtFile& page, const LinkTargets& targets,
                                   ReplacementSet& set) const
{
    const CodeFormatParser* scanner = page.formatParser();
    if (!scanner)
        return;
    const std::u16string_view text = scanner->text();
    for (const auto& element : scanner->elementItems()) {
        for (const std::u16string_view name : {u"href", u"src"}) {
            const auto value = attributeValue(*element, name, text);
            if (!value || value->range.length == 0)
                continue;
            const LinkTarget* target = targets.find(value->key);
            if (!target || target->pageIndex <= index)
                continue;
            addFindObjects({value->range}, page, linkTo(*target->part, page), set);
        }
    }
}

// Image locations in style sheets: the hits FindTextInString would give for
// each location alone (case kept, not overlapping), all found in one linear
// pass, the longest location winning where two start at one place.
void MhtFormatParser::addStyleSheetLinks(const std::vector<MhtFile*>& styleSheets,
                                         const std::vector<MhtFile*>& images, ReplacementSet& set) const
{
    MhtLocationMatcher matcher;
    bool any = false;
    for (size_t index = 0; index < images.size(); ++index)
        if (auto location = Utf16Text::fromUtf8(images[index]->location()); location && !location->empty()) {
            // The first image of a location wins.
            matcher.add(*location, index);
            any = true;
        }
    if (!any)
        return;
    for (MhtFile* sheet : styleSheets) {
        if (!sheet->hasBinContentString())
            continue;
        for (const auto& hit : matcher.find(sheet->binContentString()))
            addFindObjects({platform::Range{hit.at, hit.length}}, *sheet, linkTo(*images[hit.value], *sheet), set);
    }
}
