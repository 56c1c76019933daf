#include "appcore/Preferences.h"

#include "platform/UserDefaults.h"

#include <array>
#include <cstddef>

namespace {

struct Setting {
    const char* key;
    bool fallback;
};

enum Choice : std::size_t {
    ExitAfterCloseLastWindow,
    CloseWindowExtractByApp,
    AutoExtractFileArchive,
    IgnoreHiddenFileWhileArchive,
};

// The keys are those earlier releases wrote, so a user's settings carry over.
constexpr std::array<Setting, 4> settings{{
    {"isExitAfterCloseLastWindow", false},
    {"isCloseWindowExtractByApp", true},
    {"isAutoExtractFileArchive", false},
    {"ISIgnoreHiddenFileWhileArchive", false},
}};

bool read(Choice choice)
{
    const Setting& setting = settings[choice];
    // A value of another type was not written by us (a hand edit or another
    // program); trusting its truthiness could switch a choice on that the
    // user never made.
    const auto value = platform::UserDefaults::standardUserDefaults().objectForKey(setting.key);
    return value && value->is_boolean() ? value->get<bool>() : setting.fallback;
}

void save(Choice choice, bool value)
{
    platform::UserDefaults::standardUserDefaults().setObject(settings[choice].key, value);
    platform::UserDefaults::resetStandardUserDefaults();
}

} // namespace

bool Preferences::getISExitAfterCloseLastWindowValue() { return read(ExitAfterCloseLastWindow); }
bool Preferences::getIsCloseWindowExtractByAppValue() { return read(CloseWindowExtractByApp); }
bool Preferences::getISAutoExtractFileArchiveValue() { return read(AutoExtractFileArchive); }
bool Preferences::getISIgnoreHiddenFileWhileArchive() { return read(IgnoreHiddenFileWhileArchive); }

void Preferences::saveISExitAfterCloseLastWindowValue(bool value) { save(ExitAfterCloseLastWindow, value); }
void Preferences::savegetIsCloseWindowExtractByAppValue(bool value) { save(CloseWindowExtractByApp, value); }
void Preferences::saveISAutoExtractFileArchive(bool value) { save(AutoExtractFileArchive, value); }
void Preferences::saveISIgnoreHiddenFileWhileArchive(bool value) { save(IgnoreHiddenFileWhileArchive, value); }
