// Prints how each folder of a 7z archive is coded and where its LZMA2
// stream restarts its dictionary (the places it can be decoded from on
// another thread), the first few folders in full:
//   sevenzipscan ARCHIVE
#include <algorithm>
#include <cstdio>

#include "Archive/7Z/SevenZipArchive.h"
#include "Archive/7Z/SevenZipLzma2Segments.h"
#include "Archive/7Z/SevenZipMethods.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sevenzipscan ARCHIVE\n");
        return 2;
    }
    SevenZipArchive archive;
    if (!archive.open(argv[1])) {
        std::fprintf(stderr, "%s\n", archive.error().message.c_str());
        return 1;
    }
    const SevenZipDatabase& database = archive.database();
    // An archive of a folder per file has tens of thousands.
    constexpr size_t Shown = 8;
    const size_t folders = database.streams.folders.size();
    if (folders > Shown)
        std::printf("%zu folders, the first %zu:\n", folders, Shown);
    for (size_t index = 0; index < std::min(folders, Shown); ++index) {
        const SevenZipFolder& folder = database.streams.folders[index];
        std::printf("folder %zu: %llu bytes, coders", index, static_cast<unsigned long long>(folder.unpackSize()));
        for (const SevenZipCoder& coder : folder.coders)
            std::printf(" %s", SevenZipMethods::name(coder.methodId).c_str());
        std::printf("\n");
        // in and out count the in-streams and out-streams of the coders before the current one, so
        // they are the folder-wide indices of its first input and first output. With two coders of
        // one in-stream and one out-stream each, the second coder gets in = 1 and out = 1.
        uint32_t in = 0;
        uint32_t out = 0;
        for (const SevenZipCoder& coder : folder.coders) {
            const bool lzma2 = SevenZipMethods::find(coder.methodId).kind == SevenZipMethods::Kind::Lzma2;
            uint32_t packed = 0;
            // Looks for the coder's first input among the folder's packed streams. If it is not
            // there (packed ends at size()), the input comes from another coder rather than from
            // the archive, so there is nothing to scan.
            while (packed < folder.packedStreams.size() && folder.packedStreams[packed] != in)
                ++packed;
            if (lzma2 && packed < folder.packedStreams.size()) {
                // Pack streams are numbered across the whole archive. The folder's run starts at
                // firstPackStream, so position 0 in packedStreams with firstPackStream 5 is pack
                // stream 5.
                const uint64_t pack = folder.firstPackStream + packed;
                // The coder's first out-stream size is the size the LZMA2 stream should decode to,
                // which the scan is given to check the chunks against.
                const auto segments = SevenZipLzma2Segments::find(archive.fd(), database.packStreamOffsets[pack],
                                                                  database.streams.packSizes[pack],
                                                                  folder.unpackSizes[out], 0, 0);
                // An empty result means the headers could not be followed, as the message below
                // says.
                if (!segments) {
                    std::printf("  LZMA2 stream: chunk headers do not hold together\n");
                } else {
                    // The largest single run between resets bounds how much one thread decodes
                    // alone.
                    uint64_t largest = 0;
                    for (const SevenZipLzma2Segment& segment : *segments)
                        largest = std::max(largest, segment.unpackSize);
                    std::printf("  LZMA2 stream: %zu dictionary resets, largest run %llu bytes\n", segments->size(),
                                static_cast<unsigned long long>(largest));
                }
            }
            in += coder.numInStreams;
            out += coder.numOutStreams;
        }
    }
    return 0;
}
