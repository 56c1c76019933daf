#pragma once
// One hostile archive for the confinement checker: how to make it in a scene
// and what its extraction must answer.

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

class HostileScene;

struct HostileCase {
    // A test name: letters, digits and underscores.
    std::string label;
    // The archive's file name, whose extension picks the engine.
    std::string archiveName;
    // The archive's bytes, made for the scene (hostile names point at its
    // victims); empty when a tool the case needs is missing.
    std::function<std::string(const HostileScene&)> make;
    // Extracting everything must end with an error: the archive is damaged
    // or lies, and success would hide that.
    bool extractionFails = false;
};

inline std::ostream& operator<<(std::ostream& out, const HostileCase& c)
{
    return out << c.archiveName << " " << c.label;
}

// The cases' test names.
struct HostileCaseName {
    std::string operator()(const ::testing::TestParamInfo<HostileCase>& info) const { return info.param.label; }
};
