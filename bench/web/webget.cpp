// One download through WebGetItem, for timing against curl by hand:
//
//   webget URL OUT [--offset N] [--user U --password P]
//
// Prints the final status; exits non-zero unless it is "Success".

#include "web/WebGetItem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: webget URL OUT [--offset N] [--user U --password P]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string url = argv[1];
    const std::string out = argv[2];
    uint64_t offset = 0;
    std::string user;
    std::string password;
    for (int i = 3; i + 1 < argc; i += 2) {
        const char* value = argv[i + 1];
        if (std::strcmp(argv[i], "--offset") == 0)
            offset = std::strtoull(value, nullptr, 10);
        else if (std::strcmp(argv[i], "--user") == 0)
            user = value;
        else if (std::strcmp(argv[i], "--password") == 0)
            password = value;
        else
            return usage();
    }
    if (argc % 2 == 0)
        return usage();

    // The request is built from a server prefix and a path.
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return usage();
    const size_t slash = url.find('/', scheme + 3);
    const std::string host = url.substr(0, slash);
    const std::string path = slash == std::string::npos ? "" : url.substr(slash);

    WebGetItem item(host, path);
    item.setFilePath(out);
    item.setStartOffset(offset);
    item.setUsername(user);
    item.setPassword(password);
    item.start();
    std::printf("%s\n", item.status().c_str());
    return item.isSuccess() ? 0 : 1;
}
