#include "platform/FileMapping.h"
#include "platform/FileSystem.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(FileMapping, MapsTheWholeFile)
{
    testsupport::TempDir dir;
    const std::string bytes("a\0b\r\n\xFF", 6);
    auto mapping = platform::FileMapping::open(dir.write("f.bin", bytes));
    ASSERT_TRUE(mapping);
    // Moving keeps the mapping alive in its new owner.
    const platform::FileMapping moved = std::move(*mapping);
    EXPECT_EQ(moved.bytes(), bytes);

    const auto empty = platform::FileMapping::open(dir.write("empty", ""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
}

TEST(FileMapping, WhatIsNotARegularFileGivesAnError)
{
    testsupport::TempDir dir;
    for (const std::string& path : {dir / "missing", dir.path()}) {
        platform::Error error;
        EXPECT_FALSE(platform::FileMapping::open(path, &error)) << path;
        EXPECT_EQ(error.domain(), platform::PosixErrorDomain) << path;
    }
}
