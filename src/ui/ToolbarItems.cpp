/*
 * Lookups over two fixed tables, the toolbar's items and the fillers, and the lists built from
 * them: the default toolbar, what the customisation may offer, and the user's saved list. A list
 * from outside goes through usableItemIdentifiers, which keeps allowed identifiers only and each
 * item once, fillers any number of times. The saved list lives in the user defaults under
 * configurationKey as a JSON array of strings; savedItemIdentifiers falls back to the default
 * list, and saveItemIdentifiers writes and then synchronizes.
 */
#include "ui/ToolbarItems.h"

#include "base/core/BasicBundle.h"
#include "document/ZipDocument.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <array>

namespace ToolbarItems {
namespace {

using enum Target;
using Doc = ZipDocument;

// "ToolBarItemSaveZipWithPassoword" and "Zip Encrpt" are spelt as lists
// saved by earlier releases and their translations know them.
constexpr std::array<Item, 9> table{{
    {"ToolBarItemUnArchive", "Extract", "Extract", "Decompress files to the current folder", "extract",
     "archive-extract", Document, &Doc::unArchive, &Doc::isCanUnZip},
    {"ToolBarItemUnArchiveTo", "Extract As...", "Extract As...", "Decompress files to the chosen directory",
     "extract_as", "document-save-as", Document, &Doc::unArchiveTo, &Doc::isCanUnZip},
    {"ToolBarItemOpenDocument", "Open", "Open", "Open the archive file", "open", "document-open", OpenPanel,
     nullptr, nullptr},
    {"ToolBarItemSaveZip", "Zip", "Zip", "Compress files", "zip", "package-x-generic", Document, &Doc::saveZip,
     &Doc::isCanSaveZip},
    {"ToolBarItemSaveZipWithPassoword", "Encrypt zip", "Zip Encrpt", "Compress files with password", "zip",
     "package-x-generic", Document, &Doc::saveZipWithPassword, &Doc::isCanSaveZip},
    {"ToolBarItemSaveZipTo", "Zip As...", "Zip As...", "Compress files to the chosen directory", "zip_as",
     "document-export", Document, &Doc::saveZipTo, &Doc::isCanSaveZip},
    {"ToolBarItemAddToZip", "Add", "Add", "Add files to compress", "add", "list-add", Document, &Doc::addToZip,
     &Doc::isCanAddFileToZip},
    {"ToolBarItemDeleteZipFiles", "Delete", "Delete", "Delete", "delete", "edit-delete", Document,
     &Doc::deleteItems, &Doc::isCanDeleteFiles},
    // Always enabled: the pop-up inside it follows whether an archive is open.
    {"ToolBarItemEncoding", "Encoding", "Encoding", "Change archive encoding", "", "", EncodingPopup, nullptr,
     nullptr},
}};

// A filler has only a label for the customisation, no action or picture; findItem does not know
// it, so toolbar code tells it apart with isFiller.
struct Filler {
    const char* identifier;
    const char* paletteLabel;
};

constexpr std::array<Filler, 3> fillers{{
    {separator, "Separator"},
    {space, "Space"},
    {flexibleSpace, "Flexible Space"},
}};

const Filler* findFiller(const std::string& identifier)
{
    const auto found = std::find_if(fillers.begin(), fillers.end(),
                                    [&](const Filler& filler) { return identifier == filler.identifier; });
    // The pointer is into a static table, valid for the whole run.
    return found == fillers.end() ? nullptr : &*found;
}

bool contains(const std::vector<std::string>& list, const std::string& identifier)
{
    return std::find(list.begin(), list.end(), identifier) != list.end();
}

} // namespace

// A view of the static table: no copy, and always the same 9 items in table order.
std::span<const Item> items() { return table; }

const Item* findItem(const std::string& identifier)
{
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Item& item) { return identifier == item.identifier; });
    return found == table.end() ? nullptr : &*found;
}

bool isFiller(const std::string& identifier) { return findFiller(identifier) != nullptr; }

const std::vector<std::string>& defaultItemIdentifiers()
{
    // Built once, on the first call; the reference returned stays valid for the whole run.
    static const std::vector<std::string> list{
        "ToolBarItemUnArchive", separator, "ToolBarItemUnArchiveTo", separator, "ToolBarItemOpenDocument",
        separator, "ToolBarItemSaveZip", separator, "ToolBarItemSaveZipWithPassoword", separator,
        "ToolBarItemSaveZipTo", separator, "ToolBarItemAddToZip", separator, "ToolBarItemDeleteZipFiles",
        flexibleSpace, "ToolBarItemEncoding",
    };
    return list;
}

// No print item: the document prints nothing.
const std::vector<std::string>& allowedItemIdentifiers()
{
    // The left list of the customisation shows what is not on the toolbar yet in this order,
    // fillers last.
    static const std::vector<std::string> list{
        "ToolBarItemAddToZip", "ToolBarItemSaveZip", "ToolBarItemUnArchive", "ToolBarItemUnArchiveTo",
        "ToolBarItemSaveZipTo", "ToolBarItemSaveZipWithPassoword", "ToolBarItemDeleteZipFiles",
        "ToolBarItemEncoding", "ToolBarItemOpenDocument", flexibleSpace, space, separator,
    };
    return list;
}

std::string paletteLabel(const std::string& identifier)
{
    if (const Item* item = findItem(identifier))
        return basicLocalizedString(item->paletteLabel);
    if (const Filler* filler = findFiller(identifier))
        return basicLocalizedString(filler->paletteLabel);
    // An identifier neither table knows is shown as it stands, untranslated.
    return identifier;
}

// Order is kept and the first copy of an item wins: separator, ToolBarItemSaveZip, separator,
// ToolBarItemSaveZip, x gives separator, ToolBarItemSaveZip, separator.
std::vector<std::string> usableItemIdentifiers(const std::vector<std::string>& identifiers)
{
    std::vector<std::string> usable;
    for (const std::string& identifier : identifiers) {
        if (!contains(allowedItemIdentifiers(), identifier))
            continue;
        if (!isFiller(identifier) && contains(usable, identifier))
            continue;
        usable.push_back(identifier);
    }
    return usable;
}

// The key is "Toolbar Configuration " followed by the toolbar's identifier, so another toolbar
// identifier would have a list of its own.
std::string configurationKey() { return std::string("Toolbar Configuration ") + toolbarIdentifier; }

std::vector<std::string> savedItemIdentifiers()
{
    const auto saved = platform::UserDefaults::standardUserDefaults().objectForKey(configurationKey());
    // The default list is returned as it stands; only a saved list needs filtering.
    if (!saved || !saved->is_array())
        return defaultItemIdentifiers();
    // Whatever else a hand edit left in the list is skipped like an
    // identifier this release does not know.
    std::vector<std::string> identifiers;
    for (const auto& value : *saved)
        if (value.is_string())
            identifiers.push_back(value.get<std::string>());
    // A list that filters down to nothing stays empty: the user's empty toolbar is kept rather
    // than replaced by the defaults.
    return usableItemIdentifiers(identifiers);
}

void saveItemIdentifiers(const std::vector<std::string>& identifiers)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Written as given, unfiltered: savedItemIdentifiers filters again on reading.
    defaults.setObject(configurationKey(), nlohmann::json(identifiers));
    defaults.synchronize();
}

} // namespace ToolbarItems
