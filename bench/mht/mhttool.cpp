// Unpacks a web archive through MhtFormatParser, for timing by hand
// (mht/run compares it with a script of python3's email module):
//
//   mhttool unpack FILE.mht
//
// Prints the main page's path; exits non-zero, saying why, when nothing was
// unpacked.

#include "web/MhtFormatParser.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "unpack") != 0) {
        std::fprintf(stderr, "usage: mhttool unpack FILE.mht\n");
        return 2;
    }
    const auto reader = MhtFormatParser::instanceWithFileURL(argv[2]);
    const std::string page = reader->parser();
    if (page.empty()) {
        std::fprintf(stderr, "mhttool: nothing unpacked from %s: %s\n", argv[2], reader->failure().c_str());
        return 1;
    }
    std::printf("%s\n", page.c_str());
    return 0;
}
