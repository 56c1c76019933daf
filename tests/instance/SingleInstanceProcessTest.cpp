// Real launches: separate processes of tests/instance/helper, which is
// Coffer's start-up cut down to its single-instance step.

#include "InstanceTestSupport.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

using testsupport::qstring;
using testsupport::runEventsUntil;
using Role = SingleInstance::Role;

namespace {

// The bound for each helper to finish, and for the later launch in the kill test to stop. It is
// longer than the helper's own 20-second wait for requests.
constexpr int processTimeoutMs = 30000;

// The helper's printed lines, without their line feeds.
std::vector<std::string> linesOf(QProcess& process)
{
    // readAllStandardOutput drains all output buffered so far. A line already taken with readLine,
    // as in the kill test, is not returned again.
    std::vector<std::string> lines;
    // Splitting on '\n' leaves an empty piece after the final line feed, and the isEmpty check
    // drops it.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

// Passes the helper the folder, the shared start time and how many requests a primary waits for,
// then Coffer's own arguments. It returns without waiting, so several launches can be in flight at
// once.
std::unique_ptr<QProcess> launch(const QString& folder, qint64 startAtMs, int expected, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    // The helper's stderr goes to this process's stderr, so only its stdout lines reach linesOf.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(COFFER_INSTANCE_HELPER),
                   QStringList{folder, QString::number(startAtMs), QString::number(expected)} + arguments);
    return process;
}

class SingleInstanceProcesses : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureCoreApplication(); }

    testsupport::TempDir dir_;
    // Members initialise in declaration order, so dir_ must stay above folder_, which reads its
    // path.
    const QString folder_ = qstring(dir_.path());
};

// Launches started together, round after round in the same folder: each
// round has one instance, which receives every other launch's request.
TEST_F(SingleInstanceProcesses, RacingLaunchesEndAsOneInstance)
{
    constexpr int rounds = 5;
    constexpr int launches = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every launch of a round waits for the same wall-clock moment 300 ms ahead, so the four
        // spawned processes call start() together.
        const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 300;
        std::vector<std::unique_ptr<QProcess>> processes;
        std::vector<std::string> requests;
        for (int i = 0; i < launches; ++i) {
            const std::string path = "/round" + std::to_string(round) + "/launch" + std::to_string(i);
            // Each launch expects launches - 1 = 3 requests, so whichever becomes primary exits
            // once the other three have forwarded theirs.
            processes.push_back(launch(folder_, startAt, launches - 1, {"--copy-names", qstring(path)}));
            // The helper prints received requests through serializeRequest, so sent and received
            // compare as strings.
            requests.push_back(serializeRequest({RequestAction::CopyNames, {path}}));
        }

        int primaries = 0;
        int forwarded = 0;
        std::vector<std::string> sent;
        std::vector<std::string> received;
        for (int i = 0; i < launches; ++i) {
            QProcess& process = *processes[i];
            ASSERT_TRUE(process.waitForFinished(processTimeoutMs));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0);
            const std::vector<std::string> lines = linesOf(process);
            ASSERT_FALSE(lines.empty());
            if (lines.front() == "primary") {
                ++primaries;
                // A primary's later lines are "received LINE"; the substr after the first space
                // strips that prefix.
                for (size_t l = 1; l < lines.size(); ++l)
                    received.push_back(lines[l].substr(lines[l].find(' ') + 1));
            } else {
                EXPECT_EQ(lines, std::vector<std::string>{"forwarded"});
                ++forwarded;
                // A forwarding launch's request is requests[i]. The primary's own request is never
                // sent, so it is left out.
                sent.push_back(requests[i]);
            }
        }
        EXPECT_EQ(primaries, 1);
        EXPECT_EQ(forwarded, launches - 1);
        // Forwarded requests arrive in whatever order scheduling gives, so both lists are sorted
        // before comparing.
        std::sort(sent.begin(), sent.end());
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received, sent);
    }
}

// A killed instance leaves its socket file behind, with nobody listening;
// the kernel frees its lock, and the next launch takes over.
TEST_F(SingleInstanceProcesses, AKilledInstanceIsReplaced)
{
    // Start time 0 starts at once, and expecting 1 request keeps the primary alive until it is
    // killed.
    auto crashed = launch(folder_, 0, 1, {});
    // A line appears only once the helper has printed its role, that is after start() returned.
    ASSERT_TRUE(runEventsUntil([&] { return crashed->canReadLine(); }));
    ASSERT_EQ(crashed->readLine().trimmed().toStdString(), "primary");
    // kill sends SIGKILL, so no destructor runs and the socket file stays behind.
    crashed->kill();
    ASSERT_TRUE(crashed->waitForFinished(processTimeoutMs));

    SingleInstance instance(folder_);
    struct stat left {};
    ASSERT_EQ(lstat(QFile::encodeName(instance.socketPath()).constData(), &left), 0);
    ASSERT_TRUE(S_ISSOCK(left.st_mode));

    // start() must become primary even with the dead process's socket file in place.
    ASSERT_EQ(instance.start(Request{}), Role::Primary) << instance.errorString().toStdString();
    std::vector<Request> received;
    QObject::connect(&instance, &SingleInstance::requestReceived,
                     [&](const Request& request) { received.push_back(request); });

    // Expecting 0 requests makes this launch exit at once whatever role it gets, so only its
    // printed line tells forwarded from primary.
    auto later = launch(folder_, 0, 0, {"--extract", "/k.zip"});
    // The event loop must run while waiting, because the primary here answers the forward only
    // from this thread's loop; waitForFinished would block it.
    ASSERT_TRUE(runEventsUntil([&] { return later->state() == QProcess::NotRunning; }, processTimeoutMs));
    EXPECT_EQ(linesOf(*later), std::vector<std::string>{"forwarded"});
    ASSERT_TRUE(runEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<Request>{{RequestAction::ExtractFiles, {"/k.zip"}}}));
}

} // namespace
