// The program itself, launched offscreen with a private runtime folder: a
// later launch hands its request to the running instance and ends, a crash
// leaves nothing in the next instance's way, and bad usage is refused.

#include "InstanceTestSupport.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testsupport::qstring;
using testsupport::runEventsUntil;

constexpr int launchTimeoutMs = 15000;

class CofferExecutable : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureCoreApplication(); }
    void TearDown() override
    {
        for (auto& process : launched_) {
            process->kill();
            process->waitForFinished();
        }
    }

    QProcess& launch(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", qstring(runtime_.path()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(COFFER_EXECUTABLE), arguments);
        launched_.push_back(std::move(process));
        return *launched_.back();
    }

    // The instance listens once its socket takes connections: after a crash
    // the old socket file is there before the new instance listens.
    bool listening(QProcess& instance)
    {
        const QString socket = qstring(runtime_ / ("coffer-" + std::to_string(getuid()) + ".socket"));
        return runEventsUntil([&] {
            if (instance.state() != QProcess::Running)
                return false;
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(100);
        });
    }

    // A later launch: it must end by itself, with success.
    void forward(const QStringList& arguments)
    {
        QProcess& later = launch(arguments);
        ASSERT_TRUE(later.waitForFinished(launchTimeoutMs)) << "a later launch kept running";
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0);
    }

    testsupport::TempDir runtime_;
    testsupport::TempDir files_;
    std::vector<std::unique_ptr<QProcess>> launched_;
};

TEST_F(CofferExecutable, ALaterLaunchHandsOverItsRequestEvenAfterACrash)
{
    const QString file = qstring(files_.write("notes.txt", "n"));
    QProcess& first = launch({});
    ASSERT_TRUE(listening(first));
    forward({"--copy-paths", file});
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed: its socket stays behind, and the next launch must take over.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(launchTimeoutMs));
    QProcess& second = launch({});
    ASSERT_TRUE(listening(second));
    forward({"--copy-names", file});
    EXPECT_EQ(second.state(), QProcess::Running);
}

TEST_F(CofferExecutable, BadUsageEndsWithStatusTwo)
{
    const QStringList cases[] = {{"--bogus"}, {"--extract"}, {"--open", "--extract", "x"}};
    for (const QStringList& arguments : cases) {
        QProcess& process = launch(arguments);
        ASSERT_TRUE(process.waitForFinished(launchTimeoutMs));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
    }
}

} // namespace
