// A launch of Coffer reduced to its single-instance step, for tests that
// need several real processes racing for the socket.
//
//   instance_helper FOLDER START_AT_MS EXPECTED [coffer arguments...]
//
// Waits until START_AT_MS (milliseconds since the epoch; 0 for at once) so
// that launches started one by one reach start() together, then starts.
// Prints "primary", "forwarded" or "failed: WHY". The primary then prints
// "received LINE" for each request, LINE as serializeRequest writes it, and
// exits after EXPECTED of them (status 3 when they do not all come).

#include "appcore/CommandLine.h"
#include "instance/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int longestWaitForRequestsMs = 20000;
constexpr std::chrono::seconds longestWaitToStart{10};

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void waitUntil(long long startAtMs)
{
    using namespace std::chrono;
    const auto startAt = system_clock::time_point(milliseconds(startAtMs));
    const auto latest = system_clock::now() + longestWaitToStart;
    std::this_thread::sleep_until(std::min(startAt, latest));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        say("usage: instance_helper FOLDER START_AT_MS EXPECTED [coffer arguments...]");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const long long startAt = std::stoll(argv[2]);
    const int expected = std::stoi(argv[3]);
    const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv + 4, argv + argc), "/");
    if (!parsed.request) {
        say("failed: " + parsed.error);
        return 2;
    }

    waitUntil(startAt);
    SingleInstance instance(folder);
    switch (instance.start(*parsed.request)) {
    case SingleInstance::Role::Forwarded:
        say("forwarded");
        return 0;
    case SingleInstance::Role::Failed:
        say("failed: " + instance.errorString().toStdString());
        return 1;
    case SingleInstance::Role::Primary:
        say("primary");
        break;
    }

    int received = 0;
    QObject::connect(&instance, &SingleInstance::requestReceived, &app, [&](const Request& request) {
        say("received " + serializeRequest(request));
        if (++received == expected)
            app.quit();
    });
    if (expected == 0)
        return 0;
    QTimer::singleShot(longestWaitForRequestsMs, &app, [&] { app.exit(3); });
    return app.exec();
}
