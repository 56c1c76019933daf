#pragma once
// The archive window's toolbar as data: every item it can show, the order
// it starts in, what the user may put on it, and the list the user made,
// kept in the settings so that every new window shows it. No toolkit here:
// DocumentToolbar turns this into actions.

#include <span>
#include <string>
#include <vector>

class ZipDocument;

namespace ToolbarItems {

// Names the toolbar, and with it the saved list of its items.
inline constexpr char toolbarIdentifier[] = "Archive Document Toolbar Identifier";

// Fillers between items; each may appear any number of times.
inline constexpr char separator[] = "separator";
inline constexpr char space[] = "space";
inline constexpr char flexibleSpace[] = "flexibleSpace";

// What choosing an item does.
enum class Target {
    Document,      // runs the item's action on the document
    OpenPanel,     // the window's Open panel
    EncodingPopup, // the item is the pop-up; choosing in it changes the encoding
};

struct Item {
    const char* identifier;
    // English keys of Basic.bundle.
    const char* label;
    const char* paletteLabel;
    const char* toolTip;
    // A picture of the program's resources, "<image>.png"; "" for none.
    const char* image;
    // The freedesktop icon shown when that picture is missing.
    const char* themeIcon;
    Target target;
    void (ZipDocument::*action)();
    // nullptr: always enabled.
    bool (ZipDocument::*enabledWhen)() const;
};

// Every item, in the order their actions are made.
std::span<const Item> items();
// nullptr for a filler or an unknown identifier.
const Item* findItem(const std::string& identifier);
bool isFiller(const std::string& identifier);

const std::vector<std::string>& defaultItemIdentifiers();
// What the customisation offers, in the order it offers it.
const std::vector<std::string>& allowedItemIdentifiers();
// The name shown for an item or a filler in the customisation, localized.
std::string paletteLabel(const std::string& identifier);

// Identifiers not allowed, and a second copy of an item, are dropped:
// a toolbar shows each item once.
std::vector<std::string> usableItemIdentifiers(const std::vector<std::string>& identifiers);

// The settings key of the saved list.
std::string configurationKey();
// The list the user saved, made usable; the default list when none was
// saved or what was saved is not a list.
std::vector<std::string> savedItemIdentifiers();
void saveItemIdentifiers(const std::vector<std::string>& identifiers);

} // namespace ToolbarItems
