/*
 * Interns byte strings in a map hashed with keyHash, so repeated names and values of a document
 * share one stored copy.
 */
#include "base/xml/XMLStringCache.h"

uint64_t XMLStringCache::keyHash(std::string_view bytes)
{
    // Example: for "a" (byte 97), h is 5381 * 33 + 97 = 177670. Larger inputs wrap modulo 2^64.
    uint64_t h = 5381;
    for (unsigned char c : bytes)
        h = h * 33 + c;
    return h;
}

const std::string& XMLStringCache::stringFor(std::string_view bytes)
{
    std::string key(bytes);
    // The returned reference stays valid across later inserts, since unordered_map never moves its
    // elements when it rehashes.
    auto found = strings_.find(key);
    if (found != strings_.end())
        return found->second;
    std::string value = key;
    return strings_.emplace(std::move(key), std::move(value)).first->second;
}
