#pragma once
// The window-modal panels that choose files and folders. Main thread only.
// Each returns at once; its `done` runs later on the main thread, after the
// panel has gone, with what was chosen (nothing when the user cancelled).

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct FolderPanelRequest {
    std::string title;
    // The text of the button that confirms.
    std::string prompt;
    // The folder the panel starts in; nothing for the panel's own choice.
    std::optional<std::string> defaultFolder;
    // Shown under the folders; nothing for none.
    std::optional<std::string> message;
};

class IFolderPanel {
public:
    virtual ~IFolderPanel() = default;
    // One folder; the panel may create folders.
    virtual void pickDirectory(const FolderPanelRequest& request,
                               std::function<void(std::optional<std::string>)> done) = 0;
    // Files and folders, several at once (the Add panel); none on Cancel.
    virtual void pickFilesAndFolders(const FolderPanelRequest& request,
                                     std::function<void(std::vector<std::string>)> done) = 0;
    // Archives of the kinds the program reads, several at once (the Open panel).
    virtual void pickArchives(std::function<void(std::vector<std::string>)> done) = 0;
};
