/*
 * Computes HMAC-SHA1 in pieces. Key bytes collect in keyBlock until they exceed one block; after
 * that they are hashed into sha1 as they arrive, and keyLength doubles as the state flag. closeKey
 * settles the key, turns keyBlock into the inner pad and starts the inner hash. Finish derives the
 * outer pad in place from the inner one, and PadStates hands out both pad states for repeated MACs
 * under one key.
 */
#include "crypto/HmacSha1.h"

#include "platform/Wipe.h"

#include <cstring>

namespace {

constexpr std::uint8_t InnerPad = 0x36;
constexpr std::uint8_t OuterPad = 0x5C;

// A key longer than a block is replaced by its digest; a shorter one is
// zero-padded. Either way the key block becomes the inner pad and starts the
// inner hash.
void closeKey(HmacSha1Context& context)
{
    // With more than 64 key bytes, sha1 already holds the key's hash from hmacSha1AddKey, so
    // finishing it gives the 20-byte replacement key, which is then zero-padded to a block.
    if (context.keyLength > Sha1BlockLength) {
        std::uint8_t digest[Sha1DigestLength];
        sha1Finish(digest, context.sha1);
        std::memset(context.keyBlock, 0, sizeof context.keyBlock);
        std::memcpy(context.keyBlock, digest, sizeof digest);
        platform::wipe(digest, sizeof digest);
    } else {
        std::memset(context.keyBlock + context.keyLength, 0, Sha1BlockLength - context.keyLength);
    }
    for (std::uint8_t& byte : context.keyBlock)
        byte ^= InnerPad;
    // Restarts sha1, whose key hash (if any) was just finished, as the inner hash primed with the
    // inner pad.
    sha1Start(context.sha1);
    sha1Update(context.keyBlock, Sha1BlockLength, context.sha1);
    // From here on keyLength only flags the data state; the key length itself is no longer needed.
    context.keyLength = HmacSha1DataBegun;
}

} // namespace

void hmacSha1Begin(HmacSha1Context& context)
{
    platform::wipe(&context, sizeof context);
}

int hmacSha1AddKey(const std::uint8_t* key, std::uint64_t length, HmacSha1Context& context)
{
    if (context.keyLength == HmacSha1DataBegun)
        return HmacSha1KeyAfterData;
    if (length == 0)
        return HmacSha1Ok;
    std::uint64_t total = context.keyLength + length;
    // For example, with pieces of 40 and then 30 bytes, the second makes 70 > 64, so the 40
    // gathered bytes are hashed first and then the 30; a further piece finds keyLength 70 and is
    // hashed directly.
    if (total <= Sha1BlockLength) {
        std::memcpy(context.keyBlock + context.keyLength, key, length);
    } else {
        // The key no longer fits a block: from here on it is hashed as it
        // arrives, starting with what the block gathered so far.
        if (context.keyLength <= Sha1BlockLength) {
            sha1Start(context.sha1);
            sha1Update(context.keyBlock, context.keyLength, context.sha1);
        }
        sha1Update(key, length, context.sha1);
    }
    context.keyLength = total;
    return HmacSha1Ok;
}

void hmacSha1AddData(const std::uint8_t* data, std::uint64_t length, HmacSha1Context& context)
{
    if (context.keyLength != HmacSha1DataBegun)
        closeKey(context);
    sha1Update(data, length, context.sha1);
}

void hmacSha1Finish(std::uint8_t* mac, std::uint32_t macLength, HmacSha1Context& context)
{
    if (context.keyLength != HmacSha1DataBegun)
        closeKey(context);
    std::uint8_t inner[Sha1DigestLength];
    sha1Finish(inner, context.sha1);
    // XORing with both pads undoes the inner pad and applies the outer one, reusing the same
    // block.
    for (std::uint8_t& byte : context.keyBlock)
        byte ^= InnerPad ^ OuterPad;
    std::uint8_t value[Sha1DigestLength];
    sha1Start(context.sha1);
    sha1Update(context.keyBlock, Sha1BlockLength, context.sha1);
    sha1Update(inner, sizeof inner, context.sha1);
    sha1Finish(value, context.sha1);
    // Copies min(macLength, 20) bytes.
    std::memcpy(mac, value, macLength < Sha1DigestLength ? macLength : Sha1DigestLength);
    platform::wipe(inner, sizeof inner);
    platform::wipe(value, sizeof value);
    // The context is zeroed, so another MAC needs hmacSha1Begin and the key again.
    platform::wipe(&context, sizeof context);
}

void hmacSha1PadStates(HmacSha1Context& context, Sha1Context& inner, Sha1Context& outer)
{
    if (context.keyLength != HmacSha1DataBegun)
        closeKey(context);
    // When no data has been added, sha1 holds only the inner pad, so copying it gives the inner
    // state without hashing again.
    inner = context.sha1;
    std::uint8_t outerPad[Sha1BlockLength];
    for (int i = 0; i < Sha1BlockLength; ++i)
        outerPad[i] = context.keyBlock[i] ^ InnerPad ^ OuterPad;
    sha1Start(outer);
    sha1Update(outerPad, sizeof outerPad, outer);
    // Only the temporary pad is wiped here; context still holds the inner pad, and the caller has
    // to wipe it.
    platform::wipe(outerPad, sizeof outerPad);
}

void hmacSha1Digest(const std::uint8_t* key, std::uint64_t keyLength, const std::uint8_t* data,
                    std::uint64_t dataLength, std::uint8_t* mac, std::uint32_t macLength)
{
    HmacSha1Context context;
    hmacSha1Begin(context);
    // The status is not checked because a freshly begun context cannot yet be in the data state.
    hmacSha1AddKey(key, keyLength, context);
    hmacSha1AddData(data, dataLength, context);
    hmacSha1Finish(mac, macLength, context);
}
