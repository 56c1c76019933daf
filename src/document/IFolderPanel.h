#pragma once
// The window-modal panel that chooses one folder. Main thread only.

#include <functional>
#include <optional>
#include <string>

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
    // Returns at once; `done` runs later on the main thread with the chosen
    // folder, or nothing when the user cancelled.
    virtual void pickDirectory(const FolderPanelRequest& request,
                               std::function<void(std::optional<std::string>)> done) = 0;
};
