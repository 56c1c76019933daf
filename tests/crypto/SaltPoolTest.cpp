#include "crypto/SaltPool.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A scripted entropy source: a counting byte stream, handed out in pieces of
// at most `piece` bytes, that runs dry after `budget` bytes.
struct Script {
    std::uint8_t next = 0;
    std::size_t piece = SaltPoolSize;
    std::size_t budget = 1 << 20;
    std::size_t delivered = 0;
};
Script script;

std::size_t scriptedSource(std::uint8_t* buffer, std::size_t length)
{
    std::size_t count = std::min({ length, script.piece, script.budget });
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = script.next++;
    script.budget -= count;
    script.delivered += count;
    return count;
}

bool isAllZero(const SaltPoolContext& context)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    return std::all_of(bytes, bytes + sizeof context, [](std::uint8_t b) { return b == 0; });
}

class SaltPoolTest : public ::testing::Test {
protected:
    void SetUp() override { script = Script {}; }

    // Salt from a fresh scripted pool, read in the given pieces.
    std::vector<std::uint8_t> saltFrom(std::size_t sourcePiece, const std::vector<std::size_t>& reads)
    {
        script = Script {};
        script.piece = sourcePiece;
        SaltPoolContext context;
        EXPECT_EQ(saltPoolInit(scriptedSource, context), SaltPoolOk);
        std::vector<std::uint8_t> salt;
        for (std::size_t length : reads) {
            std::vector<std::uint8_t> part(length);
            EXPECT_EQ(saltPoolRead(part.data(), length, context), SaltPoolOk);
            salt.insert(salt.end(), part.begin(), part.end());
        }
        saltPoolEnd(context);
        return salt;
    }
};

} // namespace

TEST_F(SaltPoolTest, TwoSaltsFromTheSystemDiffer)
{
    std::vector<std::uint8_t> salts[2];
    for (auto& salt : salts) {
        salt.resize(16);
        SaltPoolContext context;
        ASSERT_EQ(saltPoolInit(readRandomDevice, context), SaltPoolOk);
        ASSERT_EQ(saltPoolRead(salt.data(), salt.size(), context), SaltPoolOk);
        saltPoolEnd(context);
        EXPECT_TRUE(isAllZero(context));
    }
    EXPECT_NE(salts[0], salts[1]);
}

TEST_F(SaltPoolTest, SystemSourceFillsLargeRequests)
{
    std::vector<std::uint8_t> buffer(4096, 0);
    EXPECT_EQ(readRandomDevice(buffer.data(), buffer.size()), buffer.size());
    EXPECT_NE(std::count(buffer.begin(), buffer.end(), 0), 4096);
}

// The salt depends on the entropy stream only: neither how the source cuts
// its deliveries nor how the caller cuts its reads changes it, including a
// read that crosses a refill.
TEST_F(SaltPoolTest, SaltDependsOnlyOnTheEntropyStream)
{
    std::vector<std::uint8_t> reference = saltFrom(SaltPoolSize, { 300 });
    EXPECT_EQ(saltFrom(7, { 300 }), reference);
    EXPECT_EQ(saltFrom(1, { 1, 259, 40 }), reference);
    EXPECT_EQ(saltFrom(SaltPoolSize, { 260, 40 }), reference);

    // What comes out is stirred, never a run of the source's own bytes.
    std::vector<std::uint8_t> stream(2 * SaltPoolSize);
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(std::search(stream.begin(), stream.end(), reference.begin(), reference.begin() + 8), stream.end());
}

TEST_F(SaltPoolTest, RefillHappensWhenTheOutputIsUsedUp)
{
    SaltPoolContext context;
    ASSERT_EQ(saltPoolInit(scriptedSource, context), SaltPoolOk);
    EXPECT_EQ(script.delivered, 2 * SaltPoolSize);
    std::vector<std::uint8_t> out(SaltPoolSize);
    ASSERT_EQ(saltPoolRead(out.data(), out.size(), context), SaltPoolOk);
    EXPECT_EQ(script.delivered, 2 * SaltPoolSize);
    ASSERT_EQ(saltPoolRead(out.data(), 1, context), SaltPoolOk);
    EXPECT_EQ(script.delivered, 3 * SaltPoolSize);
    saltPoolEnd(context);
}

// A source that runs dry is an error at whichever refill needs it, never a
// wait without end; the failed context is wiped and refuses further reads.
TEST_F(SaltPoolTest, DrySourceIsAnErrorAtEveryRefill)
{
    struct Case {
        std::size_t budget;
        std::size_t piece;
        bool initSucceeds;
    };
    const Case cases[] = {
        { 0, SaltPoolSize, false },
        { 259, 13, false },
        { SaltPoolSize + 100, SaltPoolSize, false },
        { 2 * SaltPoolSize, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        script = Script {};
        script.budget = c.budget;
        script.piece = c.piece;
        SaltPoolContext context;
        int status = saltPoolInit(scriptedSource, context);
        if (!c.initSucceeds) {
            EXPECT_EQ(status, SaltPoolNoEntropy);
            EXPECT_TRUE(isAllZero(context));
        } else {
            ASSERT_EQ(status, SaltPoolOk);
            // The pool's own bytes last until the next refill, which fails.
            std::vector<std::uint8_t> out(SaltPoolSize + 1);
            EXPECT_EQ(saltPoolRead(out.data(), SaltPoolSize, context), SaltPoolOk);
            EXPECT_EQ(saltPoolRead(out.data(), 1, context), SaltPoolNoEntropy);
            EXPECT_TRUE(isAllZero(context));
        }
        std::vector<std::uint8_t> out(16, 0xEE);
        EXPECT_EQ(saltPoolRead(out.data(), out.size(), context), SaltPoolNoEntropy);
        EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xEE));
    }
}

TEST_F(SaltPoolTest, NullSourceIsRefused)
{
    SaltPoolContext context;
    EXPECT_EQ(saltPoolInit(nullptr, context), SaltPoolNoEntropy);
    EXPECT_TRUE(isAllZero(context));
}
