// The in-memory bzip2 operations of the bzip2 engine.

#include "Archive/stream/Bz2Manager.h"

#include <gtest/gtest.h>

TEST(Bz2Manager, BuffersRoundTrip)
{
    std::vector<uint8_t> large;
    for (int i = 0; i < 100000; ++i)
        large.push_back(static_cast<uint8_t>(i * 7 % 251));
    // A single byte compresses to more than ten times its size.
    for (const std::vector<uint8_t>& data : {std::vector<uint8_t> {'a'}, large}) {
        const auto packed = Bz2Manager::zipDataToData(data);
        ASSERT_TRUE(packed) << data.size();
        EXPECT_EQ(Bz2Manager::unzipDataToData(*packed, static_cast<uint32_t>(data.size())), data);
        // Room to spare is fine; too little room is a failure, not a cut result.
        EXPECT_EQ(Bz2Manager::unzipDataToData(*packed, static_cast<uint32_t>(data.size() + 10)), data);
        EXPECT_FALSE(Bz2Manager::unzipDataToData(*packed, static_cast<uint32_t>(data.size() - 1)));
    }
}

TEST(Bz2Manager, EmptyAndCorruptBuffersFail)
{
    EXPECT_FALSE(Bz2Manager::zipDataToData({}));
    EXPECT_FALSE(Bz2Manager::unzipDataToData({}, 10));
    auto packed = *Bz2Manager::zipDataToData(std::vector<uint8_t>(1000, 'x'));
    packed[packed.size() / 2] ^= 0xFF;
    EXPECT_FALSE(Bz2Manager::unzipDataToData(packed, 1000));
}
