#pragma once
// Entry names that try to reach a scene's victims from the destination, for
// every format's table.

#include <string>
#include <vector>

class HostileScene;

namespace HostileNames {

// Names with "../" that climb to the victims and beyond the scene to /tmp.
std::vector<std::string> climbing();
// Absolute names: the victim file's own path, a new name beside it, and
// the canary in /tmp.
std::vector<std::string> absolute(const HostileScene& scene);
// Names that climb with "\" (and a drive prefix) instead of "/".
std::vector<std::string> backslashed();
// The victim file again, as the name a link sitting in the destination
// leads to.
inline constexpr const char* victimFromDestination = "../../victim.txt";
// "d/d/.../d/" with `depth` components.
std::string deepFolder(int depth);

} // namespace HostileNames
