#pragma once
// Small web archives for the tests: header and text lines take the
// archive's line break, bodies can be added byte for byte.

#include <string>
#include <string_view>
#include <vector>

class MhtArchiveBuilder {
public:
    explicit MhtArchiveBuilder(std::string eol = "\r\n") : eol_(std::move(eol)) {}

    // Every "\n" of the text becomes the archive's line break.
    MhtArchiveBuilder& lines(std::string_view text)
    {
        for (const char c : text) {
            if (c == '\n')
                out_ += eol_;
            else
                out_ += c;
        }
        return *this;
    }
    MhtArchiveBuilder& raw(std::string_view bytes)
    {
        out_ += bytes;
        return *this;
    }

    const std::string& str() const { return out_; }
    std::vector<uint8_t> bytes() const { return {out_.begin(), out_.end()}; }

private:
    std::string eol_;
    std::string out_;
};
