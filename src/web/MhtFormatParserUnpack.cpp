// Unpacking a read web archive: run folder, main page, names, link
// rewriting and saving.
#include "web/MhtFormatParser.h"

#include "confined/ExtractionWriter.h"
#include "base/core/BasicBundle.h"
#include "base/text/ByteString.h"
#include "base/files/FileUtil.h"
#include "base/text/StringUtil.h"
#include "platform/Thread.h"
#include "syntax/CodeElement.h"
#include "syntax/HtmlFormatParser.h"
#include "web/MhtTakenPaths.h"

#include <algorithm>
#include <map>

std::optional<std::string> MhtFormatParser::mhtTempDirectory()
{
    const auto temp = FileUtil::getUITempDirectory();
    if (!temp)
        return std::nullopt;
    return ByteString::joinPathComponent(*temp, "Mht");
}

std::optional<std::string> MhtFormatParser::tempRootFolder()
{
    const auto mht = mhtTempDirectory();
    if (!mht)
        return std::nullopt;
    std::string folder = ByteString::joinPathComponent(*mht, StringUtil::stringWithUUID());
    if (!FileUtil::createFolder(folder))
        return std::nullopt;
    return folder;
}

// The main page, when it was empty and dropped, gives way to the first page
// left, else to the first part: the path returned always names a written file.
void MhtFormatParser::chooseRoot()
{
    if (std::find(files_.begin(), files_.end(), rootFile_) == files_.end()) {
        const auto page = std::find_if(files_.begin(), files_.end(), [](const auto& f) { return f->isHtmlFormat(); });
        rootFile_ = page != files_.end() ? *page : files_.front();
        rootFile_->setFolderPath("/");
    }
    const auto at = std::find(files_.begin(), files_.end(), rootFile_);
    std::rotate(files_.begin(), at, at + 1);
    if (rootFile_->isHtmlFormat())
        rootFile_->setFileName("index.html");
}

std::string MhtFormatParser::parser()
{
    if (!splitArchive())
        return "";
    const auto base = tempRootFolder();
    if (!base) {
        failWith(basicLocalizedString("No folder could be made to unpack into."));
        return "";
    }
    chooseRoot();

    for (const auto& file : files_) {
        if (platform::Thread::current().isCancelled()) {
            failWith(basicLocalizedString("Cancelled."));
            return "";
        }
        file->setBasePath(*base);
        if (file->isHtmlFormat() || file->isCssFormat())
            file->decodeContent();
        if (file->isCssFormat())
            file->loadFormatParser();
    }

    MhtTakenPaths taken;
    for (const auto& file : files_)
        file->computeFolderPath(*rootFile_, taken);

    ReplacementSet set;
    std::vector<MhtFile*> pages;
    std::vector<MhtFile*> styleSheets;
    std::vector<MhtFile*> images;
    for (const auto& file : files_) {
        if (file->isHtmlFormat())
            pages.push_back(file.get());
        else if (file->isCssFormat())
            styleSheets.push_back(file.get());
        else if (file->isImageFormat())
            images.push_back(file.get());
    }
    // One page scanned at a time, its scanner gone once its links are
    // taken: the scanners of every page at once would hold many times the
    // archive's size.
    const LinkTargets targets = pageLinkTargets(pages);
    for (size_t index = 0; index < pages.size(); ++index) {
        if (platform::Thread::current().isCancelled()) {
            failWith(basicLocalizedString("Cancelled."));
            return "";
        }
        MhtFile& page = *pages[index];
        page.loadFormatParser();
        const auto* html = dynamic_cast<const HtmlFormatParser*>(page.formatParser());
        if (const auto element = html ? html->findFirstElementByName(u"base") : nullptr)
            addFindObjects({element->fullRange()}, page, u"", set);
        addPageLinks(index, page, targets, set);
        page.releaseFormatParser();
    }
    addStyleSheetLinks(styleSheets, images, set);
    orderedFindObjects(set);
    replaceFileFindObjects(set);

    ExtractionWriter writer(*base);
    for (const auto& file : files_) {
        if (platform::Thread::current().isCancelled()) {
            failWith(basicLocalizedString("Cancelled."));
            return "";
        }
        // A base64 part without text is decoded while it is written.
        if (!file->hasBinContentString() && file->encoding() != MhtFile::EncodingBase64)
            file->decodeContent();
        // A part that cannot be written is left out; the others still are.
        (void)file->saveToFile(writer);
        file->releaseText();
        file->releaseBinContent();
    }
    return ByteString::joinPathComponent(*base, rootFile_->fileName());
}

void MhtFormatParser::addFindObjects(const std::vector<platform::Range>& ranges, MhtFile& file,
                                     const std::u16string& replaceString, ReplacementSet& set)
{
    auto& list = set[&file];
    for (const auto& range : ranges)
        list.emplace_back(range, replaceString, &file);
}

void MhtFormatParser::orderedFindObjects(ReplacementSet& set)
{
    for (auto& [file, list] : set) {
        // Longest first, then in the order added: the first of overlapping
        // replacements to be kept is the one that wins.
        std::stable_sort(list.begin(), list.end(), [](const MhtFindObject& a, const MhtFindObject& b) {
            return a.range().length > b.range().length;
        });
        std::map<uint64_t, uint64_t> kept; // start -> end
        std::vector<MhtFindObject> result;
        for (auto& object : list) {
            const uint64_t start = object.range().location;
            const uint64_t end = start + object.range().length;
            auto next = kept.lower_bound(start);
            if (next != kept.end() && next->first < end)
                continue;
            if (next != kept.begin() && std::prev(next)->second > start)
                continue;
            if (start == end && next != kept.end() && next->first == start)
                continue;
            kept.emplace(start, end);
            result.push_back(std::move(object));
        }
        std::sort(result.begin(), result.end(), [](const MhtFindObject& a, const MhtFindObject& b) {
            return a.range().location > b.range().location;
        });
        list = std::move(result);
    }
}

void MhtFormatParser::replaceFileFindObjects(ReplacementSet& set)
{
    for (auto& [file, list] : set) {
        if (!file->hasBinContentString())
            continue;
        const std::u16string& text = file->binContentString();
        // One pass from the start: the list runs from the end of the text
        // back, and none of its ranges overlap.
        std::u16string result;
        result.reserve(text.size());
        uint64_t at = 0;
        for (auto object = list.rbegin(); object != list.rend(); ++object) {
            const platform::Range range = platform::clipped(object->range(), text.size());
            if (range.location < at)
                continue;
            result.append(text, at, range.location - at);
            result += object->replaceObject();
            at = range.location + range.length;
        }
        result.append(text, std::min<uint64_t>(at, text.size()));
        file->setBinContentString(std::move(result));
    }
}
