#include "crypto/SaltPool.h"

#include "crypto/Sha1.h"
#include "platform/Wipe.h"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace {

constexpr std::size_t DigestLength = Sha1DigestLength;
constexpr std::size_t BlockLength = Sha1BlockLength;
constexpr int PrimingMixes = 20;

// Runs the compression function along the buffer: each 20-byte slot becomes
// the compression of the 64 bytes from it (wrapping around) chained from the
// slot before it. Bytes go into the words in the machine's own order; this
// is a mixing step, not a digest, so no byte-order conversion is wanted.
void mix(std::uint8_t* buffer)
{
    Sha1Context sha1 {};
    for (std::size_t i = 0; i < SaltPoolSize; i += DigestLength) {
        std::size_t before = i == 0 ? SaltPoolSize - DigestLength : i - DigestLength;
        std::memcpy(sha1.hash, buffer + before, DigestLength);
        auto* block = reinterpret_cast<std::uint8_t*>(sha1.messageBlock);
        std::size_t first = SaltPoolSize - i < BlockLength ? SaltPoolSize - i : BlockLength;
        std::memcpy(block, buffer + i, first);
        std::memcpy(block + first, buffer, BlockLength - first);
        sha1Compress(sha1);
        std::memcpy(buffer + i, sha1.hash, DigestLength);
    }
    platform::wipe(&sha1, sizeof sha1);
}

bool fillFromSource(std::uint8_t* buffer, std::size_t length, EntropySource source)
{
    if (!source)
        return false;
    std::size_t filled = 0;
    while (filled < length) {
        std::size_t delivered = source(buffer + filled, length - filled);
        if (delivered == 0 || delivered > length - filled)
            return false;
        filled += delivered;
    }
    return true;
}

bool refill(SaltPoolContext& context)
{
    std::memcpy(context.output, context.pool, SaltPoolSize);
    if (!fillFromSource(context.pool, SaltPoolSize, context.entropySource))
        return false;
    for (std::size_t i = 0; i < SaltPoolSize; ++i)
        context.pool[i] ^= static_cast<std::uint8_t>(~context.output[i]);
    mix(context.pool);
    mix(context.output);
    return true;
}

} // namespace

int saltPoolInit(EntropySource source, SaltPoolContext& context)
{
    saltPoolEnd(context);
    context.entropySource = source;
    if (!refill(context)) {
        saltPoolEnd(context);
        return SaltPoolNoEntropy;
    }
    for (int i = 0; i < PrimingMixes; ++i)
        mix(context.pool);
    if (!refill(context)) {
        saltPoolEnd(context);
        return SaltPoolNoEntropy;
    }
    return SaltPoolOk;
}

int saltPoolRead(std::uint8_t* out, std::size_t length, SaltPoolContext& context)
{
    // A zeroed context (never primed, or ended) has no source: refuse rather
    // than hand out its zero bytes.
    if (!context.entropySource)
        return SaltPoolNoEntropy;
    while (length > 0) {
        if (context.outputUsed == SaltPoolSize) {
            if (!refill(context)) {
                saltPoolEnd(context);
                return SaltPoolNoEntropy;
            }
            context.outputUsed = 0;
        }
        std::size_t take = SaltPoolSize - context.outputUsed;
        if (take > length)
            take = length;
        std::memcpy(out, context.output + context.outputUsed, take);
        context.outputUsed += static_cast<std::uint32_t>(take);
        out += take;
        length -= take;
    }
    return SaltPoolOk;
}

void saltPoolEnd(SaltPoolContext& context)
{
    platform::wipe(&context, sizeof context);
}

std::size_t readRandomDevice(std::uint8_t* buffer, std::size_t length)
{
    // getrandom blocks only until the kernel's pool is first seeded, needs
    // no open file, and may return short (or EINTR) for large requests, so
    // it is asked again until the request is met or it really fails.
    std::size_t filled = 0;
    while (filled < length) {
        ssize_t got = getrandom(buffer + filled, length - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}
