// Raw entry names from a stranger's archive: decoding with every kind of
// charset choice, detection over collected names, and confinement of the
// decoded name must never crash, hang or yield invalid UTF-8.

#include "Archive/core/ArchiveBase.h"
#include "confined/ExtractionWriter.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const uint64_t choices[] = {ArchiveBase::NoEncoding, 4, 8, 0x80000631, 0x80000632, 0x80000A03, 10, 0x90000100, 5, 21};

void requireUtf8(const std::string& text)
{
    int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint64_t choice = choices[data[0] % (sizeof choices / sizeof choices[0])];
    ArchiveBase engine("/fuzz.zip", nullptr, nullptr, "", choice);
    engine.appendDataToEncodingData(data + 1, size - 1);
    if (data[0] & 0x80)
        engine.convertDetectorEncoding();
    const std::string name = engine.charToNSString(data + 1, size - 1);
    requireUtf8(name);
    if (auto confined = ExtractionWriter::confinedPath(name)) {
        // Confined: relative, and no component leads upwards.
        if (confined->empty() || confined->front() == '/')
            std::abort();
        const std::string wrapped = "/" + *confined + "/";
        if (wrapped.find("/../") != std::string::npos || wrapped.find("/./") != std::string::npos)
            std::abort();
    }
    return 0;
}
