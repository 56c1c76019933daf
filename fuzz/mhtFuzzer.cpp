// A stranger's web archive: splitting, header parsing and body decoding
// must never crash, hang or read outside the archive's bytes, and every
// part's body must lie inside them.

#include "web/MhtFormatParser.h"
#include "web/MhtHeader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MhtFormatParser parser(std::vector<uint8_t>(data, data + size));
    if (parser.readArchive()) {
        if (!parser.rootFile())
            std::abort();
        for (const auto& file : parser.files()) {
            if (file->isMultipart() || file->content().empty() || !inside(file->content(), parser.data()))
                std::abort();
            if (file->fileName().empty() || file->fileName().find('/') != std::string::npos)
                std::abort();
            // Decoding only ever shrinks a body.
            if (file->binContent().size() > file->content().size())
                std::abort();
        }
    }
    // The header helpers on their own, over the raw bytes as one header value.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)MhtHeader::parseValue(text, size % 2 == 0);
    (void)MhtHeader::decodeEW(text);
    return 0;
}
