// Folder grants: asked for, stored and used only inside a sandbox.

#include "document/DocumentScenario.h"

#include "appcore/Preferences.h"
#include "appcore/SandBoxUtils.h"
#include "platform/UserDefaults.h"
#include "support/RequiredTool.h"

#include <cstdlib>
#include <filesystem>

namespace doctest {
namespace {

class SandboxVariable {
public:
    explicit SandboxVariable(bool set)
    {
        if (set)
            setenv("APP_SANDBOX_CONTAINER_ID", "test", 1);
        else
            unsetenv("APP_SANDBOX_CONTAINER_ID");
    }
    ~SandboxVariable() { unsetenv("APP_SANDBOX_CONTAINER_ID"); }
};

TEST_F(DocumentTest, FolderGrantsAreKeptOnlyInTheSandbox)
{
    COFFER_REQUIRE_TOOL("python3");
    Preferences::savegetIsCloseWindowExtractByAppValue(false);
    for (const bool sandbox : {false, true}) {
        testsupport::TempDir out;
        makeZip(out / "a.zip", {{"a.txt", "a"}});
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(SandBoxUtils::BookMarkURLsKey);
        SandboxVariable variable(sandbox);
        doc = makeDocument();
        EXPECT_EQ(doc->isSandbox(), sandbox);
        open(out / "a.zip");
        doc->unArchive();
        settle();

        EXPECT_EQ(readFile(out / "a.txt"), "a");
        // Inside, the extraction asked for the folder and keeps the grant for
        // next time; outside, the settings are never touched.
        EXPECT_EQ(SandBoxUtils::getBookMarkURL(out.path(), false).has_value(), sandbox);
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults().objectForKey(SandBoxUtils::BookMarkURLsKey).has_value(),
                  sandbox);
        EXPECT_EQ(doc->destinationURL(), std::nullopt) << "access ends with the job";
    }
}

} // namespace
} // namespace doctest
