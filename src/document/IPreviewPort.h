#pragma once
// The preview column as the document sees it. Reading a file for the
// preview may be slow (a large text, an image to decode), so it runs in the
// document's preview job and only the step that changes the controls runs
// on the main thread, and only when the job was not cancelled.

#include <functional>
#include <memory>
#include <string>

class IFileEntry;

class IPreviewPort {
public:
    virtual ~IPreviewPort() = default;
    // Any thread: reads the file at `path`, the extracted copy of `item`, as
    // the preview will show it (text, image, or nothing but the icon), and
    // answers the step that shows it. That step runs on the main thread and
    // changes nothing when `item` is no longer the one previewed.
    virtual std::function<void()> prepareView(const std::shared_ptr<IFileEntry>& item, const std::string& path) = 0;
    // Main thread: the previewed item shows its icon only (an encrypted
    // entry whose password is not known yet).
    virtual void showIcon() = 0;
};
