#include "base/find/FileTextWriter.h"

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

TEST(FileTextWriter, WritesUtf8OverTheFileAndKeepsItsMode)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("f.txt", "old text");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Longer than the writer's buffer, with a code point across its end.
    std::u16string big;
    std::string bigUtf8;
    while (big.size() < (size_t{3} << 20)) {
        big += u"ab\u00e9\U0001F600";
        bigUtf8 += "ab\xC3\xA9\xF0\x9F\x98\x80";
    }
    {
        FileTextWriter out(path);
        ASSERT_TRUE(out.append(std::string_view("bytes\n")));
        ASSERT_TRUE(out.append(std::u16string_view(u"x\xD800y\n")));
        ASSERT_TRUE(out.append(std::u16string_view(big)));
        // The old text stays until the commit.
        EXPECT_EQ(testsupport::readFile(path), "old text");
        ASSERT_TRUE(out.commit()) << out.error()->localizedDescription();
    }
    EXPECT_EQ(testsupport::readFile(path), "bytes\nx\xEF\xBF\xBDy\n" + bigUtf8);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"f.txt"});
}

TEST(FileTextWriter, FullDiskSaysSoNamesTheFileAndLeavesIt)
{
    struct Case {
        const char* name;
        FileTextWriter::WriteFunction write;
    };
    const Case cases[] = {
        {"a write that fails", [](int, const char*, size_t) { errno = ENOSPC; return false; }},
        {"the full device", [](int, const char* data, size_t length) {
             platform::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
             const bool written = platform::writeAll(full.get(), data, length);
             const int number = errno;
             full = platform::UniqueFd();
             errno = number;
             return written;
         }},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir.write("f.txt", "old text");
        {
            FileTextWriter out(path, c.write);
            const bool written = out.append(std::u16string(3 << 20, u'z')) && out.commit();
            EXPECT_FALSE(written) << c.name;
            ASSERT_TRUE(out.error().has_value()) << c.name;
            const std::string description = out.error()->localizedDescription();
            EXPECT_NE(description.find("No space left"), std::string::npos) << description;
            EXPECT_NE(description.find(path), std::string::npos) << description;
        }
        EXPECT_EQ(testsupport::readFile(path), "old text") << c.name;
        EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"f.txt"}) << c.name;
    }
}
