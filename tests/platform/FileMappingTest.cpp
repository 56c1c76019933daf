/*
 * Tests platform::FileMapping::open. A regular file maps to exactly its bytes, even when it is
 * empty, and a moved mapping keeps them. Anything else fails with a POSIX error code in the Error
 * out-parameter, without blocking.
 */
#include "platform/FileMapping.h"
#include "platform/FileSystem.h"

#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <gtest/gtest.h>

TEST(FileMapping, MapsTheWholeFile)
{
    testsupport::TempDir dir;
    // The length is given because of the embedded NUL, which would otherwise end the string after
    // one byte.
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
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A FIFO without a writer is refused at once, not waited on.
    const std::pair<std::string, int> cases[] = {
        {dir / "missing", ENOENT}, {dir.path(), EISDIR}, {dir / "fifo", EINVAL}, {"/dev/null", EINVAL}};
    for (const auto& [path, code] : cases) {
        platform::Error error;
        ::alarm(60);
        // If open blocks, for example on the FIFO, the alarm ends the process with SIGALRM after
        // 60 seconds instead of hanging the run.
        EXPECT_FALSE(platform::FileMapping::open(path, &error)) << path;
        ::alarm(0);
        EXPECT_EQ(error.domain(), platform::PosixErrorDomain) << path;
        EXPECT_EQ(error.code(), code) << path;
    }
}
