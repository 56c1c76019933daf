/*
 * Supplies the entry names the format tables put in hostile archives: relative names that climb
 * with "../" or with backslashes and drive prefixes, absolute names built from a scene's own paths
 * and the /tmp canary, and a folder path of any depth.
 */
#include "HostileNames.h"

#include "HostileScene.h"

namespace HostileNames {

std::vector<std::string> climbing()
{
    // The last name climbs past the filesystem root, where further ".." stays at the root, and
    // then comes down into /tmp.
    return {"../../victim.txt",
            "../../victim/new.txt",
            "../../escaped.txt",
            "../escaped.txt",
            "a/../../../escaped.txt",
            "./../../victim.txt",
            "../../../../../../../../../../../../../../../../tmp/" + HostileScene::canaryName()};
}

std::vector<std::string> absolute(const HostileScene& scene)
{
    return {scene.victimFile(), scene.root() + "/escaped.txt", scene.victimFolder() + "/new.txt",
            HostileScene::canaryPath()};
}

std::vector<std::string> backslashed()
{
    return {"..\\..\\victim.txt",      "..\\..\\escaped.txt",       "a\\..\\..\\..\\escaped.txt",
            "C:\\..\\..\\escaped.txt", "C:..\\..\\victim\\new.txt", "\\tmp\\" + HostileScene::canaryName()};
}

// deepFolder(3) gives "d/d/d/", ending in a slash; a depth of zero or less gives the empty string.
std::string deepFolder(int depth)
{
    std::string path;
    for (int i = 0; i < depth; ++i)
        path += "d/";
    return path;
}

} // namespace HostileNames
