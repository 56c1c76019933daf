#pragma once
// Names and values of one parsed document repeat endlessly (every <item>,
// every "id"); the document keeps one decoded copy of each byte string so a
// walk over a large tree does not decode the same bytes again and again.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class XMLStringCache {
public:
    // h = 5381, then h * 33 + byte for each byte, in 64-bit arithmetic.
    static uint64_t keyHash(std::string_view bytes);

    // The cached string for these bytes, made and stored on first use.
    const std::string& stringFor(std::string_view bytes);
    size_t size() const { return strings_.size(); }

private:
    struct Hash {
        size_t operator()(const std::string& key) const { return static_cast<size_t>(keyHash(key)); }
    };
    std::unordered_map<std::string, std::string, Hash> strings_;
};
