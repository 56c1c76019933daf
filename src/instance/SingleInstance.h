#pragma once
// One running Coffer per user. The first launch listens on a local socket;
// each later launch hands its request to it there and exits.
//
// Who is the instance is decided by an advisory lock (flock) on a file next
// to the socket, taken without waiting and held for the instance's life:
// two launches racing never both listen, and a socket whose owner crashed is
// recognised by its free lock, not by guessing from connection errors.

#include "appcore/CommandLine.h"
#include "platform/UniqueFd.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,   // this process is the instance: it listens and emits requestReceived
        Forwarded, // the running instance acknowledged the request: exit 0
        Failed,    // neither; errorString() says why, and the caller may run alone
    };

    // socketFolder must exist and be reachable by this user only; the
    // socket and the lock file are made in it.
    explicit SingleInstance(QString socketFolder, QObject* parent = nullptr);
    // Removes the socket, then frees the lock for the next launch.
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR; without it, a folder of this user's own under the
    // temporary folder, made 0700. "" when no such folder can be had (one of
    // that name belonging to someone else is never used).
    [[nodiscard]] static QString defaultSocketFolder();

    // Blocks for a few seconds at most. Call once, before the event loop
    // runs: an instance in the same thread cannot answer its own forward.
    Role start(const Request& request);

    [[nodiscard]] QString socketPath() const;
    [[nodiscard]] QString lockPath() const;
    [[nodiscard]] QString errorString() const { return errorString_; }

signals:
    // In the instance, once for each later launch's request, after that
    // launch was told it arrived.
    void requestReceived(const Request& request);

private:
    enum class Delivery { Delivered, NoListener, Refused };

    bool openLockFile();
    Role listen();
    Delivery forward(const Request& request);
    void acceptConnections();
    void readRequest(QLocalSocket* socket, QByteArray& buffer);

    QString folder_;
    QString errorString_;
    platform::UniqueFd lockFd_;
    QLocalServer* server_ = nullptr;
};
