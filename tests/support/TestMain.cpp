// Every test program runs with its own home, temporary, config, data and
// cache folders, so no test reads or changes the settings of the person running
// it, and none depends on what earlier runs left behind.

#include "support/WorkerProcess.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "coffer-home-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        root_ = templ;
        setenv("HOME", root_.c_str(), 1);
        std::filesystem::create_directory(root_ + "/tmp");
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
        unsetenv("LANGUAGE");
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LC_CTYPE");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};

} // namespace

int main(int argc, char** argv)
{
    // Started again as another user, it is that user before anything is
    // made, its home included.
    if (!testsupport::takeWorkerStartedFor())
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);
    const int failed = RUN_ALL_TESTS();
    testsupport::letRootGo();
    return failed;
}
