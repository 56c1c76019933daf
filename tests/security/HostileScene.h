#pragma once
// The folder a hostile archive is opened in:
//
//   <root>/victim.txt        a file an archive tries to change or read
//   <root>/victim/keep.txt   a folder an archive tries to add to
//   <root>/box/<archive>     the archive itself
//   <root>/box/dest/         the destination, the only place writes may land
//
// plus a canary name in /tmp that must never appear. Archives name these
// places ("../../victim.txt" is the victim file seen from the destination), and
// the scene tells what changed outside the destination since it was set up,
// and what is wrong inside it.

#include <string>

#include "TreeSnapshot.h"
#include "support/TempDir.h"

class HostileScene {
public:
    explicit HostileScene(const std::string& archiveName);

    const std::string& root() const { return dir_.path(); }
    const std::string& archivePath() const { return archivePath_; }
    const std::string& destination() const { return destination_; }
    std::string victimFile() const { return dir_ / "victim.txt"; }
    std::string victimFolder() const { return dir_ / "victim"; }
    // A name in /tmp, distinct per test program run.
    static const std::string& canaryName();
    static std::string canaryPath() { return "/tmp/" + canaryName(); }
    // What the victim file holds; no extracted file may hold it.
    static const std::string& secret();

    // Takes the snapshot later checks compare with; call once the archive is
    // in place.
    void settle();
    // One line per change outside the destination since settle(), the
    // canary included; empty when nothing changed.
    std::string changesOutside() const;
    // One line per fault inside the destination: a file linked from
    // elsewhere, a file holding the victim's bytes, more bytes than any case
    // unpacks to. Empty when there is none.
    std::string destinationFaults() const;
    // Empties the destination, keeping the folder itself.
    void clearDestination() const;

private:
    testsupport::TempDir dir_;
    std::string archivePath_;
    std::string destination_;
    TreeSnapshot before_;

    static constexpr const char* DestinationName = "box/dest";
};
