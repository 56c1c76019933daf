// basetool list SRC...: the number of paths the file list finds, the items
// and everything below them. A link is one path, and a link to a folder is
// walked as well, each folder once: a tree whose links stay inside it counts
// as `find SRC | wc -l` does, while a link to / counts the whole system.

#include "BaseToolCommand.h"

#include "base/files/FilePropertyTotalFiles.h"

#include <cstdio>

int runList(const BaseToolArguments& arguments)
{
    if (arguments.empty())
        return 2;
    const auto files = arguments.size() == 1 ? FilePropertyTotalFiles::filesizeWithURL(arguments.front())
                                             : FilePropertyTotalFiles::filesizeWithURLs(arguments);
    if (!files) {
        std::fprintf(stderr, "basetool: list cancelled\n");
        return 1;
    }
    std::printf("%zu\n", files->size());
    return 0;
}
