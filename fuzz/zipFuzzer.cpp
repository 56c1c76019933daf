// A stranger's zip through the container: listing, positions, and reading
// every entry with and without a password must end cleanly, and no entry
// may yield more than it declares.

#include "Archive/zip/ZipReader.h"
#include "FuzzInput.h"

#include <cstdlib>

using namespace zipcontainer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    if (!input.ok())
        return 0;
    ZipReader reader;
    if (reader.open(input.path()) != ZipResult::Ok)
        return 0;
    (void)reader.globalInfo();
    int entries = 0;
    for (ZipResult r = reader.goToFirstFile(); r == ZipResult::Ok && entries < 64; r = reader.goToNextFile(), ++entries) {
        const auto info = reader.currentFileInfo();
        const auto position = reader.filePos();
        if (!info || !position)
            std::abort();
        for (const char* password : {"", "secret"}) {
            if (reader.goToFilePos(*position) != ZipResult::Ok)
                std::abort();
            if (reader.openCurrentFile(password) != ZipResult::Ok)
                continue;
            uint8_t buffer[65536];
            uint64_t total = 0;
            size_t got = 0;
            while (reader.readCurrentFile(buffer, sizeof buffer, got) == ZipResult::Ok && got > 0)
                total += got;
            if (total > info->uncompressedSize)
                std::abort();
            reader.closeCurrentFile();
        }
    }
    return 0;
}
