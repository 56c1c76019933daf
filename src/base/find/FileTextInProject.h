#pragma once
// A search over files. It holds its files and options, but searching them
// is not written yet: execute() does nothing.

#include "base/find/FindTextBase.h"

#include <string>
#include <vector>

class FileTextInProject : public FindTextBase {
public:
    FileTextInProject(std::vector<std::string> files, std::shared_ptr<FindTextOptions> options);
    static std::unique_ptr<FileTextInProject> instanceWithFiles(std::vector<std::string> files,
                                                                std::shared_ptr<FindTextOptions> options);

    const std::vector<std::string>& files() const { return files_; }

private:
    std::vector<std::string> files_;
};
