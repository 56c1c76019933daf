/*
 * Tests SingleInstance within one process: the first start() in a folder becomes primary, and a
 * later start() on another thread forwards its request while this thread's event loop lets the
 * primary accept it and emit requestReceived. The fixture records every emitted request in
 * received_, so each test compares what was forwarded with what arrived. The cases cover file
 * permissions, reuse after close or after a stale socket, a missing folder, and raw bytes written
 * straight to the socket. Those bytes must either be one well-formed line that is acknowledged, or
 * be dropped, with the instance still serving later launches.
 */
#include "InstanceTestSupport.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocalSocket>

#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using testsupport::isReady;
using testsupport::qstring;
using testsupport::runEventsUntil;
using testsupport::startInAnotherThread;
using Role = SingleInstance::Role;

// Lets gtest show a Request in failure messages as its serialised text.
void PrintTo(const Request& r, std::ostream* os) { *os << serializeRequest(r); }

namespace {

// lstat reports a link itself rather than its target. On failure it records a test failure and
// returns a zeroed struct.
struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureCoreApplication(); }

    // Starts an instance that records what it receives.
    std::unique_ptr<SingleInstance> startPrimary()
    {
        auto instance = std::make_unique<SingleInstance>(folder_);
        // EXPECT, not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(instance->start(Request{}), Role::Primary) << instance->errorString().toStdString();
        QObject::connect(instance.get(), &SingleInstance::requestReceived,
                         [this](const Request& request) { received_.push_back(request); });
        return instance;
    }

    // A later launch in this process: answers its role once the instance,
    // served by this thread's event loop, has dealt with it.
    std::optional<Role> forward(const Request& request)
    {
        // The other thread's start() waits for the primary's answer, and the primary answers only
        // while this thread runs its loop, so calling role.get() at once would deadlock.
        auto role = startInAnotherThread(folder_, request);
        // Gives nullopt if no role arrives within runEventsUntil's default 10 seconds.
        if (!runEventsUntil([&] { return isReady(role); }))
            return std::nullopt;
        return role.get();
    }

    testsupport::TempDir dir_;
    const QString folder_ = qstring(dir_.path());
    std::vector<Request> received_;
};

TEST_F(SingleInstanceTest, TheFirstStartListensWhereOnlyThisUserReaches)
{
    auto instance = startPrimary();
    const struct stat socket = statOf(instance->socketPath());
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_uid, getuid());
    // 077 masks the group and other permission bits; every one must be clear.
    EXPECT_EQ(socket.st_mode & 077, 0u) << std::oct << socket.st_mode;
    const struct stat lock = statOf(instance->lockPath());
    EXPECT_EQ(lock.st_mode & 077, 0u) << std::oct << lock.st_mode;
    EXPECT_TRUE(instance->socketPath().startsWith(folder_ + "/"));
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverItsExactRequest)
{
    auto instance = startPrimary();
    const std::vector<Request> requests = {
        {RequestAction::ExtractFiles, {"/a b/c.zip", "/line\nfeed.rar", "/\xC3\xA9t\xC3\xA9.7z", "/bad \xFF utf8"}},
        {RequestAction::Open, {}},
        {RequestAction::CopyURLs, {"/x"}},
    };
    for (const Request& request : requests) {
        EXPECT_EQ(forward(request), Role::Forwarded);
        // received_ is cleared each turn, so back() is this request's delivery.
        ASSERT_TRUE(runEventsUntil([&] { return !received_.empty(); }));
        EXPECT_EQ(received_.back(), request);
        received_.clear();
    }
}

TEST_F(SingleInstanceTest, ClosingTheInstanceLetsTheNextLaunchBeIt)
{
    auto first = startPrimary();
    const QString socketPath = first->socketPath();
    first.reset();
    // Destroying the primary removes its socket file.
    EXPECT_FALSE(QFile::exists(socketPath));

    auto second = startPrimary();
    // forward reaches the second instance, and one emitted request shows that it serves.
    EXPECT_EQ(forward({RequestAction::OpenFiles, {"/y"}}), Role::Forwarded);
    EXPECT_TRUE(runEventsUntil([&] { return received_.size() == 1; }));
}

// A socket file bound and closed without removal: what a crash leaves,
// nobody listening behind it.
TEST_F(SingleInstanceTest, AStaleSocketIsReplaced)
{
    // This SingleInstance is never started; it only gives the socket path for this folder.
    const QByteArray path = QFile::encodeName(SingleInstance(folder_).socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero. address is zero-filled, so the copy
    // stays terminated.
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // bind creates the socket file; closing without unlink leaves it behind with no listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(S_ISSOCK(statOf(QString::fromLocal8Bit(path)).st_mode));

    auto instance = startPrimary();
    EXPECT_EQ(forward({RequestAction::CopyPaths, {"/z"}}), Role::Forwarded);
    EXPECT_TRUE(runEventsUntil([&] { return received_.size() == 1; }));
}

TEST_F(SingleInstanceTest, AStartWithoutItsFolderFails)
{
    SingleInstance instance(folder_ + "/missing");
    EXPECT_EQ(instance.start(Request{}), Role::Failed);
    EXPECT_FALSE(instance.errorString().isEmpty());
}

struct Delivery {
    const char* name;
    // Written to the socket as they are, with no framing added.
    std::string bytes;
    bool clientCloses = false; // the server would wait for the rest of the line
    // Whether the instance should answer with the acknowledgement byte and emit the request.
    bool accepted = false;
};

void PrintTo(const Delivery& d, std::ostream* os) { *os << d.name; }

class RawDelivery : public SingleInstanceTest, public ::testing::WithParamInterface<Delivery> {};

// Whatever a client sends, the instance acknowledges and passes on a
// well-formed request alone, and keeps serving.
TEST_P(RawDelivery, OnlyAWellFormedRequestIsAcknowledged)
{
    const Delivery& d = GetParam();
    auto instance = startPrimary();

    QLocalSocket client;
    QByteArray answer;
    QObject::connect(&client, &QLocalSocket::readyRead, [&] { answer += client.readAll(); });
    client.connectToServer(instance->socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write(QByteArray::fromStdString(d.bytes));
    if (d.clientCloses)
        client.disconnectFromServer();
    // Without clientCloses, the server must close the connection itself, both after acknowledging
    // and after refusing.
    ASSERT_TRUE(runEventsUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
    runEventsUntil([] { return false; }, 50); // anything late would show now

    if (d.accepted) {
        EXPECT_EQ(answer, QByteArray(1, '\x06'));
        ASSERT_EQ(received_.size(), 1u);
        // The accepted bytes must equal the received request serialised again with its line feed.
        EXPECT_EQ(serializeRequest(received_.front()) + "\n", d.bytes);
    } else {
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_TRUE(received_.empty());
    }

    // Whatever came before, a normal forwarded launch must still go through.
    const Request after{RequestAction::CopyNames, {"/after"}};
    EXPECT_EQ(forward(after), Role::Forwarded);
    ASSERT_TRUE(runEventsUntil([&] { return !received_.empty() && received_.back() == after; }));
}

const std::string valid = serializeRequest({RequestAction::OpenFiles, {"/a b"}});

// Only the first case is accepted. BytesAfterTheLine and TwoRequests show that a valid line
// followed by anything is refused whole, and ALineTooLong sends 17 MiB with no line feed, which
// the server must end on its own.
INSTANTIATE_TEST_SUITE_P(
    SingleInstance, RawDelivery,
    ::testing::Values(Delivery{"AWellFormedRequest", valid + "\n", false, true},
                      Delivery{"Garbage", "garbage\n"},
                      Delivery{"AnEmptyLine", "\n"},
                      Delivery{"ARelativePath", "coffer-request/1 open relative\n"},
                      Delivery{"BytesAfterTheLine", valid + "\nmore"},
                      Delivery{"TwoRequests", valid + "\n" + valid + "\n"},
                      Delivery{"ALineNeverEnded", valid, true},
                      Delivery{"ALineTooLong", std::string(17 * 1024 * 1024, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
