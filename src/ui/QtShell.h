#pragma once
// The desktop around the program, reached through the freedesktop file
// manager interface on the session bus and the desktop's URL handlers.

#include <functional>
#include <string>

#include <QDBusMessage>
#include <QUrl>

#include "document/IShell.h"

class QtShell : public IShell {
public:
    // Sends the file manager's ShowItems call and later answers, on the main
    // thread, whether the file manager took it.
    using ShowItemsSender = std::function<void(const QDBusMessage& call, std::function<void(bool shown)> answered)>;
    // Hands a URL to the desktop's default handler; false when none took it.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // Calls asynchronously on the session bus, giving up after the timeout.
    static ShowItemsSender sessionBusSender(int timeoutMs = 3000);
    static UrlOpener desktopOpener();

    // By default the session bus and QDesktopServices; tests put their own.
    explicit QtShell(ShowItemsSender sender = sessionBusSender(), UrlOpener opener = desktopOpener());

    // Asks the file manager to show the item selected; when it cannot (no
    // session bus, no file manager, an error or no answer in time), opens
    // the item's folder instead. `done` hears whether either was taken.
    void selectFile(const std::string& path, Done done) override;
    void openFile(const std::string& path, Done done) override;

    // The ShowItems call for one item.
    static QDBusMessage showItemsCall(const std::string& path);
    // What is opened when the file manager cannot select: the item's folder.
    static QUrl fallbackUrl(const std::string& path);

private:
    ShowItemsSender sender_;
    UrlOpener opener_;
};
