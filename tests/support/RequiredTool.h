#pragma once
// Tests that drive a tool bootstrap installs (zip, 7zz, rar, python3...)
// skip without it on a developer's machine, but fail when
// COFFER_REQUIRE_TOOLS=1 (CI sets it): a missing tool must never turn a
// run green.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Whether the command is on PATH.
inline bool hasTool(const std::string& name)
{
    const std::string command = "command -v '" + name + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline bool toolsRequired()
{
    const char* value = std::getenv("COFFER_REQUIRE_TOOLS");
    return value && std::string(value) == "1";
}

} // namespace testsupport

// In a test body (or a fixture's SetUp): skips the test without the tool, or
// fails it when tools are required.
#define COFFER_REQUIRE_TOOL(name)                                                          \
    do {                                                                                   \
        if (!::testsupport::hasTool(name)) {                                               \
            if (::testsupport::toolsRequired())                                            \
                FAIL() << (name) << " is not installed (COFFER_REQUIRE_TOOLS=1)";          \
            GTEST_SKIP() << (name) << " is not installed";                                 \
        }                                                                                  \
    } while (0)
