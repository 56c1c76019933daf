#include "instance/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The instance answers this one byte once a request is accepted.
constexpr char acknowledgement = '\x06';
// A request is one line; paths as long as a whole command line may hold,
// three bytes for each escaped one, fit well within this.
constexpr qsizetype maxRequestBytes = 16 * 1024 * 1024;

constexpr int connectTimeoutMs = 1000;
constexpr int acknowledgementTimeoutMs = 2000;
// How long a launch that lost the lock waits for its winner to listen. A
// winner still starting on a loaded machine may take seconds; giving up
// early would make a second instance.
constexpr int listenerWaitMs = 15000;
constexpr int listenerRetryMs = 50;
// A client that connects and never finishes its line is dropped.
constexpr int clientIdleMs = 5000;

QString fileName(const char* suffix) { return QStringLiteral("coffer-%1.%2").arg(getuid()).arg(QLatin1String(suffix)); }

QString systemError(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Only this user's processes may hand requests in; the socket's mode
// already says so, and this holds should the mode ever be wider.
bool fromThisUser(const QLocalSocket* socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}

// The base directory rules let a cleaner remove files under
// $XDG_RUNTIME_DIR that are not touched for hours, unless they carry the
// sticky bit; an instance may run for days.
void keepFromCleaners(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) == 0)
        fchmod(fd, (info.st_mode & 07777) | S_ISVTX);
}

// The socket cannot be opened to be changed through a descriptor; it is
// this user's, in this user's own folder, and a link is not followed.
void keepFromCleaners(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    if (lstat(local.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        chmod(local.constData(), (info.st_mode & 07777) | S_ISVTX);
}

} // namespace

SingleInstance::SingleInstance(QString socketFolder, QObject* parent)
    : QObject(parent), folder_(std::move(socketFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::defaultSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;

    // The temporary folder is shared with every user: the folder may already
    // be there, made by anyone, so it is trusted only when it is a real
    // folder of this user's, and then narrowed to this user.
    // It is judged and narrowed through one descriptor, never through a
    // link put in its place.
    const QString folder = QDir::tempPath() + QStringLiteral("/coffer-%1").arg(getuid());
    const QByteArray local = QFile::encodeName(folder);
    if (mkdir(local.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    const platform::UniqueFd held(::open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!held || fstat(held.get(), &info) != 0 || info.st_uid != getuid())
        return {};
    if ((info.st_mode & 077) != 0 && fchmod(held.get(), 0700) != 0)
        return {};
    return folder;
}

QString SingleInstance::socketPath() const { return folder_ + QLatin1Char('/') + fileName("socket"); }

QString SingleInstance::lockPath() const { return folder_ + QLatin1Char('/') + fileName("lock"); }

SingleInstance::Role SingleInstance::start(const Request& request)
{
    if (server_)
        return Role::Primary;
    if (folder_.isEmpty() || !QFileInfo(folder_).isDir()) {
        errorString_ = QStringLiteral("no folder for the instance socket: '%1'").arg(folder_);
        return Role::Failed;
    }
    if (!openLockFile())
        return Role::Failed;

    const QDeadlineTimer deadline(listenerWaitMs);
    while (true) {
        if (flock(lockFd_.get(), LOCK_EX | LOCK_NB) == 0)
            return listen();
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            errorString_ = systemError(QStringLiteral("cannot lock ") + lockPath());
            return Role::Failed;
        }
        // The lock's holder is the instance, or is about to listen.
        switch (forward(request)) {
        case Delivery::Delivered:
            return Role::Forwarded;
        case Delivery::Refused:
            return Role::Failed;
        case Delivery::NoListener:
            break;
        }
        if (deadline.hasExpired())
            return Role::Failed;
        QThread::msleep(listenerRetryMs);
    }
}

bool SingleInstance::openLockFile()
{
    if (lockFd_)
        return true;
    const QByteArray local = QFile::encodeName(lockPath());
    lockFd_.reset(::open(local.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lockFd_) {
        errorString_ = systemError(QStringLiteral("cannot open ") + lockPath());
        return false;
    }
    keepFromCleaners(lockFd_.get());
    return true;
}

SingleInstance::Role SingleInstance::listen()
{
    // Holding the lock means no live instance: whatever is at the socket's
    // path was left by one that crashed.
    QLocalServer::removeServer(socketPath());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        errorString_ = QStringLiteral("cannot listen on %1: %2").arg(socketPath(), server->errorString());
        delete server;
        flock(lockFd_.get(), LOCK_UN);
        return Role::Failed;
    }
    keepFromCleaners(socketPath());
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::Primary;
}

SingleInstance::Delivery SingleInstance::forward(const Request& request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectTimeoutMs)) {
        errorString_ = QStringLiteral("no instance answers on %1: %2").arg(socketPath(), socket.errorString());
        return Delivery::NoListener;
    }
    socket.write(QByteArray::fromStdString(serializeRequest(request)) + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(acknowledgementTimeoutMs)) {
            errorString_ = QStringLiteral("the instance took no request: %1").arg(socket.errorString());
            return Delivery::Refused;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(acknowledgementTimeoutMs)) {
            errorString_ = QStringLiteral("the instance did not acknowledge the request");
            return Delivery::Refused;
        }
    }
    char answer = 0;
    if (!socket.getChar(&answer) || answer != acknowledgement) {
        errorString_ = QStringLiteral("the instance answered something unexpected");
        return Delivery::Refused;
    }
    return Delivery::Delivered;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!fromThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(clientIdleMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { readRequest(socket, *buffer); });
    }
}

void SingleInstance::readRequest(QLocalSocket* socket, QByteArray& buffer)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf('\n');
    const bool tooLong = (end < 0 ? buffer.size() : end) > maxRequestBytes;
    if (end < 0 && !tooLong)
        return;

    std::optional<Request> request;
    // One request per connection: bytes after its line make it malformed.
    if (!tooLong && end == buffer.size() - 1)
        request = deserializeRequest(std::string_view(buffer.constData(), static_cast<size_t>(end)));
    buffer.clear();
    if (!request) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Written out now, not at the event loop's next turn: a slot may end
    // the program, and the launch waiting for this byte would then fail.
    socket->write(&acknowledgement, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit requestReceived(*request);
}
