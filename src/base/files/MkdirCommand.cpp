/*
 * Builds the shell text for one mkdir, closing the quote around each "'", adding it escaped and
 * reopening the quote.
 */
#include "base/files/MkdirCommand.h"

std::string mkdirCommandForPath(std::string_view path)
{
    std::string command = "mkdir -- '";
    for (char c : path) {
        if (c == '\'')
            command += "'\\''";
        else
            command += c;
    }
    command += '\'';
    return command;
}

std::string mkdirCommandForPathAndName(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // Example: folder "/a" with name "b" gives "/a/b"; with name "/b" it gives "/a/b" as well.
    if (!name.starts_with('/'))
        path += '/';
    path += name;
    return mkdirCommandForPath(path);
}
