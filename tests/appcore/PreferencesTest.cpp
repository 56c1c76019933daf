/*
 * Tests four boolean preferences through one parameterised fixture; each case pairs a defaults key
 * with its default value, getter and saver. Before each case the key is removed and the shared
 * standard defaults reloaded, so reads start from the default. The tests check that a missing or
 * non-boolean stored value reads as the default. A saved value must reach the defaults file as a
 * JSON boolean and survive a reload.
 */
#include "appcore/Preferences.h"

#include "platform/UserDefaults.h"

#include <ostream>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

// read and save are plain function pointers, so the Preferences getters and savers are stored
// directly.
struct SettingCase {
    const char* name;
    const char* key;
    bool fallback;
    bool (*read)();
    void (*save)(bool);
};

// The key is printed because it is what a failing case stores under.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.key; }

class PreferenceSetting : public ::testing::TestWithParam<SettingCase> {
protected:
    // The process shares one defaults file; each case starts without its key.
    void SetUp() override
    {
        // Removal is followed by a reset, so the next read goes through a freshly loaded standard
        // instance.
        UserDefaults::standardUserDefaults().removeObjectForKey(GetParam().key);
        UserDefaults::resetStandardUserDefaults();
    }
};

TEST_P(PreferenceSetting, AbsentOrNotABooleanReadsTheDefault)
{
    const SettingCase& setting = GetParam();
    EXPECT_EQ(setting.read(), setting.fallback);

    // Values a hand edit could leave, each of which would read as the
    // opposite of the default if taken for its truthiness.
    for (const nlohmann::json& foreign : {nlohmann::json(setting.fallback ? 0 : 1),
                                          nlohmann::json(setting.fallback ? "" : "yes")}) {
        SCOPED_TRACE(foreign.dump());
        UserDefaults::standardUserDefaults().setObject(setting.key, foreign);
        // Reloaded after each write, so the getter reads what was stored rather than a cached
        // value.
        UserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(setting.read(), setting.fallback);
    }
}

TEST_P(PreferenceSetting, ASavedValueReachesTheFileAndIsReadBack)
{
    const SettingCase& setting = GetParam();
    // The opposite of the default is saved first, so the first save really changes what is read.
    for (bool value : {!setting.fallback, setting.fallback}) {
        SCOPED_TRACE(value);
        setting.save(value);
        EXPECT_EQ(setting.read(), value);

        // A separate instance on the same path reads the file itself, proving the value was
        // written as a JSON boolean.
        UserDefaults fromFile(UserDefaults::standardUserDefaults().path());
        EXPECT_EQ(fromFile.objectForKey(setting.key), nlohmann::json(value));

        // After a reload the getter must still return the saved value.
        UserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(setting.read(), value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PreferenceSetting,
    ::testing::Values(
        SettingCase{"ExitAfterCloseLastWindow", "isExitAfterCloseLastWindow", false,
                    &Preferences::getISExitAfterCloseLastWindowValue,
                    &Preferences::saveISExitAfterCloseLastWindowValue},
        SettingCase{"CloseWindowExtractByApp", "isCloseWindowExtractByApp", true,
                    &Preferences::getIsCloseWindowExtractByAppValue,
                    &Preferences::savegetIsCloseWindowExtractByAppValue},
        SettingCase{"AutoExtractFileArchive", "isAutoExtractFileArchive", false,
                    &Preferences::getISAutoExtractFileArchiveValue, &Preferences::saveISAutoExtractFileArchive},
        SettingCase{"IgnoreHiddenFileWhileArchive", "ISIgnoreHiddenFileWhileArchive", false,
                    &Preferences::getISIgnoreHiddenFileWhileArchive,
                    &Preferences::saveISIgnoreHiddenFileWhileArchive}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

} // namespace
