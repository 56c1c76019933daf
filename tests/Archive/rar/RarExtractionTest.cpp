// How many readers an extraction of a rar archive starts.

#include "Archive/rar/RarExtraction.h"

#include <gtest/gtest.h>

// One reader for a solid archive or for entries of about 300 bytes each; entries of 2048 bytes, or
// an empty listing, get MaximumReaders on eight cores, and large files on one or two cores get one
// reader per core.
TEST(RarExtraction, SmallEntriesAndSolidArchivesGetOneReader)
{
    struct Case {
        const char* label;
        bool solid;
        uint64_t entries;
        uint64_t bytes;
        unsigned available;
        unsigned readers;
    };
    const Case cases[] = {
        {"solid", true, 100, 100ull << 20, 8, 1},
        {"tiny files", false, 30000, 30000 * 300ull, 8, 1},
        {"files of a few kilobytes", false, 30000, 30000 * 2048ull, 8, RarExtraction::MaximumReaders},
        {"nothing listed", false, 0, 0, 8, RarExtraction::MaximumReaders},
        {"large files on two cores", false, 10, 10ull << 20, 2, 2},
        {"large files on one core", false, 10, 10ull << 20, 1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(RarExtraction::readersFor(test.solid, test.entries, test.bytes, test.available), test.readers);
    }
}
