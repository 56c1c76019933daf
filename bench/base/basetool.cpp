// basetool: drives the base library's file operations from the command
// line, for benchmarks and hand checks.
//
//   basetool copy SRC... DEST    copy files and trees into the folder DEST
//   basetool list SRC...         count every path below the items, walking
//                                links to folders too (each folder once)
//   basetool listing KIND FOLDER  what one of the library's folder listings
//                                gives (ListingCommand.cpp)
//   basetool size SRC...         total size, folders and files below the
//                                items, links sized as links
//   basetool xml|xpath|walk|watch  the XML model and the directory watcher
//                                (XmlWatchCommands.cpp)
//
// A new subcommand is a source file of its own and one row below.

#include "BaseToolCommand.h"

#include <cstdio>
#include <string_view>

namespace {

struct Subcommand {
    std::string_view name;
    std::string_view usage;
    int (*run)(const BaseToolArguments&);
};

constexpr Subcommand Subcommands[] = {
    {"copy", "copy SRC... DEST", runCopy},
    {"list", "list SRC...     (counts every path below; links to folders are walked, each folder once)", runList},
    {"listing", "listing subpaths|files|size|entries FOLDER", runListing},
    {"size", "size SRC...     (total size, folders and files below; links are sized, not followed)", runSize},
    {"xml", "xml FILE", runXml},
    {"xpath", "xpath FILE EXPR", runXPath},
    {"walk", "walk FILE", runWalk},
    {"watch", "watch DIR COUNT", runWatch},
};

int usage()
{
    for (const Subcommand& command : Subcommands)
        std::fprintf(stderr, "usage: basetool %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    for (const Subcommand& command : Subcommands) {
        if (command.name == argv[1]) {
            const int status = command.run(BaseToolArguments(argv + 2, argv + argc));
            return status == 2 ? usage() : status;
        }
    }
    return usage();
}
