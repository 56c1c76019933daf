// basetool size SRC...: the total size, folder and file count of the items
// and everything below them, as the window's status line sums them: links
// below the items are sized as links, never followed.

#include "BaseToolCommand.h"

#include "base/files/FilePropertyFileNumAndSize.h"

#include <cinttypes>
#include <cstdio>

int runSize(const BaseToolArguments& arguments)
{
    if (arguments.empty())
        return 2;
    FilePropertyFileNumAndSize sizes(arguments); // one item alone is sized as given alone
    const auto total = sizes.execute();
    if (!total) {
        std::fprintf(stderr, "basetool: size cancelled\n");
        return 1;
    }
    std::printf("%" PRIu64 " bytes, %" PRIu64 " folders, %" PRIu64 " files\n", *total, sizes.folderNumber(),
                sizes.fileNumber());
    return 0;
}
