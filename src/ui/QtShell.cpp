/*
 * Opens items in the desktop on the document's behalf. selectFile sends a ShowItems call through
 * the injected sender; when the answer is no, it opens the item's folder through the injected
 * opener. openFile hands the item's URL straight to the opener. Both report to `done`, which may
 * be empty. The static helpers build the call, the fallback folder URL and the default sender and
 * opener, so either half can be replaced on its own.
 */
#include "ui/QtShell.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

namespace {

// Paths arrive as bytes in the file system's encoding; decodeName reads them as Qt reads a file
// name, so non-ASCII names keep their characters.
QString qtPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

} // namespace

QtShell::QtShell(ShowItemsSender sender, UrlOpener opener)
    : sender_(std::move(sender))
    , opener_(std::move(opener))
{
}

void QtShell::selectFile(const std::string& path, Done done)
{
    // The answer may come after this shell is gone: it holds its own opener.
    sender_(showItemsCall(path), [opener = opener_, folder = fallbackUrl(path), done = std::move(done)](bool shown) {
        // The folder is opened only when the file manager did not show the item, so a success
        // never opens a second window as well.
        const bool taken = shown || opener(folder);
        if (done)
            done(taken);
    });
}

void QtShell::openFile(const std::string& path, Done done)
{
    const bool taken = opener_(QUrl::fromLocalFile(qtPath(path)));
    if (done)
        done(taken);
}

QDBusMessage QtShell::showItemsCall(const std::string& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    const QString uri = QUrl::fromLocalFile(qtPath(path)).toString(QUrl::FullyEncoded);
    // The second argument is the startup id, which we have none of.
    call << QStringList{uri} << QString();
    return call;
}

QUrl QtShell::fallbackUrl(const std::string& path)
{
    QString item = qtPath(path);
    // "a/b/" names b, whose folder is a.
    while (item.size() > 1 && item.endsWith('/'))
        item.chop(1);
    return QUrl::fromLocalFile(QFileInfo(item).absolutePath());
}

QtShell::ShowItemsSender QtShell::sessionBusSender(int timeoutMs)
{
    return [timeoutMs](const QDBusMessage& call, std::function<void(bool)> answered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a bus the answer comes at once, before the sender returns, and selectFile falls
        // back to the folder straight away.
        if (!bus.isConnected()) {
            answered(false);
            return;
        }
        // Never blocks the window: a file manager slow to start answers later.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
        // The watcher is the connection's context and deletes itself after answering, so it lives
        // exactly as long as the call is pending.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                             answered(!finished->isError());
                             finished->deleteLater();
                         });
    };
}

QtShell::UrlOpener QtShell::desktopOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
