#pragma once
// A hidden folder of this program's for work that is moved into place when
// it is done, or thrown away. It is known for ours, and for abandoned, by a
// marker file inside it that only this program writes, locked (flock) for
// as long as the object lives: no name, owner or process id is trusted
// alone, so a folder of a job in another pid namespace or on another host
// sharing the folder is never taken, nor a user's folder someone renamed to
// look like one. The work goes into a folder inside it, beside the marker,
// so nothing written there can meet the marker.

#include "platform/UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

class StagingDirectory {
public:
    // Made inside `parent` as "<prefix><pid>-XXXXXX" (mode 0700), its work
    // folder with `workMode` under the umask; those named with `prefix`
    // that are abandoned are removed first. nullopt, errno set, when it
    // cannot be made.
    static std::optional<StagingDirectory> make(const std::string& parent, const std::string& prefix,
                                                mode_t workMode);
    // Removes the folders in `parent` named with `prefix` that carry a marker
    // of this user's that no one holds; nothing else is looked into.
    static void removeAbandoned(const std::string& parent, const std::string& prefix);

    StagingDirectory(StagingDirectory&&) noexcept = default;
    StagingDirectory& operator=(StagingDirectory&& other) noexcept;
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;
    // Removes the folder with all in it, unless disowned.
    ~StagingDirectory();

    // The hidden folder itself.
    const std::string& folder() const { return folder_; }
    // Where the work goes.
    const std::string& work() const { return work_; }
    // Leaves the folder and what it holds to the user, who is told where it
    // is: the marker goes, so nothing ever takes it for a leftover.
    void disown();
    // Forgets the folder without touching it: a forked child's copy of its
    // parent's, which the parent still holds.
    void forget();

private:
    StagingDirectory(std::string folder, UniqueFd marker);
    void remove();

    std::string folder_;
    std::string work_;
    UniqueFd marker_;
};

} // namespace platform
