/*
 * Stores the file list and passes the options, with a null second argument, to FindTextBase;
 * instanceWithFiles only wraps the constructor in a unique_ptr.
 */
#include "base/find/FileTextInProject.h"

FileTextInProject::FileTextInProject(std::vector<std::string> files, std::shared_ptr<FindTextOptions> options)
    : FindTextBase(std::move(options), nullptr), files_(std::move(files))
{
}

std::unique_ptr<FileTextInProject> FileTextInProject::instanceWithFiles(std::vector<std::string> files,
                                                                        std::shared_ptr<FindTextOptions> options)
{
    return std::make_unique<FileTextInProject>(std::move(files), std::move(options));
}
