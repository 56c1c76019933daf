#pragma once
// A test fixture with its own data folder ($XDG_DATA_HOME, where the user's
// syntax folders live) and its own defaults file, both put back afterwards.

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

class UserSyntaxHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        savedDataHome_ = data ? data : "";
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        savedDefaults_ = platform::UserDefaults::standardUserDefaults().path();
        platform::UserDefaults::standardUserDefaults().setPath(dir_ / "defaults.json");
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().setPath(savedDefaults_);
        setenv("XDG_DATA_HOME", savedDataHome_.c_str(), 1);
    }

    std::string userFolder() const { return dir_ / "data/coffer/Editor/SyntaxFile"; }
    std::string userOnlyFileFolder() const { return dir_ / "data/coffer/Editor/SyntaxFileOnly"; }

    testsupport::TempDir dir_;

private:
    std::string savedDataHome_;
    std::string savedDefaults_;
};
