#pragma once
// Completion callbacks an owner may implement. The engines report the end
// of an operation by returning and leaving archiveError(); none calls these.

#include <string>

class IArchiveCompleted {
public:
    virtual ~IArchiveCompleted() = default;
    virtual void onArchiveFinishedSuccess(const std::string& path, bool isDir) = 0;
    virtual void onArchiveFinishedFailed(const std::string& /*path*/, bool /*isDir*/, const std::string& /*msg*/) {}
};
