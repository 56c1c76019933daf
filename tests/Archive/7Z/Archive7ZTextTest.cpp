/*
 * Tests the text helpers. File times count TicksPerSecond ticks from 1601 and become UTC text, or
 * nullopt past the year 9999. UTF-16 names turn into UTF-8, where the strict form rejects lone
 * surrogates and the lenient form replaces them. Numbers turn into zero-padded decimal text.
 */
#include "Archive/7Z/Archive7ZText.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t TicksPerSecond = 10000000;
constexpr uint64_t UnixEpoch = 116444736000000000;

TEST(Archive7ZText, FileTimesAsUtcText)
{
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "1601-01-01 00:00:00"},
        {UnixEpoch, "1970-01-01 00:00:00"},
        {UnixEpoch - 1, "1969-12-31 23:59:59"},
        {UnixEpoch + 951782400 * TicksPerSecond + 9999999, "2000-02-29 00:00:00"},
        {UnixEpoch + 1700000000 * TicksPerSecond, "2023-11-14 22:13:20"},
        {UnixEpoch + 253402300799 * TicksPerSecond, "9999-12-31 23:59:59"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(archive7ZFileTimeToString(time), text) << time;
    // 253402300800 seconds is one second past 9999-12-31 23:59:59.
    EXPECT_EQ(archive7ZFileTimeToString(UnixEpoch + 253402300800 * TicksPerSecond), std::nullopt);
    EXPECT_EQ(archive7ZFileTimeToString(UINT64_MAX), std::nullopt);
}

TEST(Archive7ZText, Utf16NamesJoinPairsAndRefuseLoneSurrogates)
{
    EXPECT_EQ(archive7ZUtf16ToUtf8(u"a/é/日本"), "a/é/日本");
    EXPECT_EQ(archive7ZUtf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(archive7ZUtf16ToUtf8(u""), "");
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(archive7ZUtf16ToUtf8(lone), std::nullopt);
    // The lone surrogate becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(archive7ZUtf16ToUtf8Lenient(lone), "a\xEF\xBF\xBD" "b");
}

TEST(Archive7ZText, Numbers)
{
    EXPECT_EQ(archive7ZUInt64ToString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(archive7ZUIntToString(7, 3), "007");
    // The width is a minimum, so wider numbers are not cut.
    EXPECT_EQ(archive7ZUIntToString(1234, 2), "1234");
}

} // namespace
