/*
 * Tests MhtPaths::confined, which keeps names inside the output folder, relativePath and
 * escapedForLink, which build links between written files, and MhtTakenPaths::claim, which gives
 * clashing names a counter.
 */
#include "web/MhtPaths.h"
#include "web/MhtTakenPaths.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(MhtPaths, ConfinesNamesBelowTheRunFolder)
{
    // 300 "n" plus ".png" exceeds the limit; the expected name keeps ".png" and MaxComponentLength
    // - 4 "n", which is exactly MaxComponentLength characters in all.
    const std::string longName = std::string(300, 'n') + ".png";
    // Parent steps, leading slashes and drive letters are removed, NUL and tab become "_", and a
    // name with nothing left after confining gives nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"img/a.png", "img/a.png"},
        {"../../x", "x"},
        {"/etc/passwd", "etc/passwd"},
        {"C:\\Windows\\z", "Windows/z"},
        // Confined once more by the writer, a path stays as it is.
        {"/C:/x.png", "x.png"},
        {"/C:\\D:\\x.png", "x.png"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there", "tab_here"},
        {"dir/" + longName, "dir/" + std::string(MhtPaths::MaxComponentLength - 4, 'n') + ".png"},
        {"../..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, confined] : cases)
        EXPECT_EQ(MhtPaths::confined(name), confined) << name;
}

TEST(MhtPaths, RelativePathsAndLinks)
{
    // The second argument is a folder, with "" and "/" both meaning the top; from "a/d/e" only "d"
    // and "e" are climbed out of, since "a" is shared.
    EXPECT_EQ(MhtPaths::relativePath("img/a.png", ""), "img/a.png");
    EXPECT_EQ(MhtPaths::relativePath("img/a.png", "/"), "img/a.png");
    EXPECT_EQ(MhtPaths::relativePath("img/a.png", "pages"), "../img/a.png");
    EXPECT_EQ(MhtPaths::relativePath("a/b/c.png", "a/d/e"), "../../b/c.png");
    // Blanks, "#", "?", "%", ":" and "&" are escaped, as is each byte of a non-ASCII character,
    // while "/" is kept.
    EXPECT_EQ(MhtPaths::escapedForLink("a b/c#1?%.png"), "a%20b/c%231%3F%25.png");
    EXPECT_EQ(MhtPaths::escapedForLink("\xE6\x97\xA5/x:y&z.png"), "%E6%97%A5/x%3Ay%26z.png");
}

TEST(MhtTakenPaths, ClashingNamesGetTheNextFreeCounter)
{
    // Each claim in turn: folder and name asked, then the path given.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> claims = {
        {{"", "photo.png"}, "photo.png"},
        {{"", "Photo.PNG"}, "Photo 2.PNG"},
        {{"", "photo.png"}, "photo 3.png"},
        {{"js", "jquery.min.js"}, "js/jquery.min.js"},
        {{"js", "jquery.min.js"}, "js/jquery 2.min.js"},
        {{"", "README"}, "README"},
        {{"", "README"}, "README 2"},
        // A file may not take a folder's name, nor a folder a file's.
        {{"", "js"}, "js 2"},
        {{"photo.png", "x.gif"}, "photo 4.png/x.gif"},
        {{"photo.png/sub", "y.gif"}, "photo 4.png/sub/y.gif"},
    };
    // Names clash regardless of case, and the counter goes before the first dot, or at the end
    // when there is none. Counters keep rising per name: 2, 3, 4. A folder asked under a file's
    // name is renamed, and later claims under the same asked folder reuse the renamed one.
    MhtTakenPaths taken;
    for (const auto& [asked, given] : claims) {
        const auto [folder, name] = taken.claim(asked.first, asked.second);
        EXPECT_EQ(folder.empty() ? name : folder + "/" + name, given) << asked.first << "/" << asked.second;
    }
}
