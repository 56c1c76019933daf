/*
 * Tests how QtShell reveals and opens files: the ShowItems D-Bus call it builds for a path, and
 * the folder URL it falls back to. QtShell is built from two functions: a sender that dispatches a
 * D-Bus message and later reports through a callback whether it worked, and an opener that opens a
 * URL and returns whether anything took it. The tests replace both functions to see when each one
 * is called. selectFile sends first and opens the containing folder only when the answer is false;
 * openFile goes straight to the opener.
 */
#include "ui/QtShell.h"

#include "ui/QtTestEnvironment.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include <QDBusMessage>
#include <QStringList>

namespace {

class QtShellTest : public uitest::UiTest {};

TEST_F(QtShellTest, ShowItemsCallNamesTheItemByAPercentEncodedUri)
{
    struct Case {
        std::string path;
        QString uri;
    };
    // A plain path, one with a space, '#' and '%', and one with non-ASCII letters; the last two
    // cases show each special or non-ASCII byte written as a %XX escape.
    const Case cases[] = {
        {"/home/ann/report.pdf", "file:///home/ann/report.pdf"},
        {"/home/ann/my files/#1 100%.zip", "file:///home/ann/my%20files/%231%20100%25.zip"},
        {"/home/ann/été.txt", "file:///home/ann/%C3%A9t%C3%A9.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QDBusMessage call = QtShell::showItemsCall(c.path);
        EXPECT_EQ(call.type(), QDBusMessage::MethodCallMessage);
        EXPECT_EQ(call.service(), "org.freedesktop.FileManager1");
        EXPECT_EQ(call.path(), "/org/freedesktop/FileManager1");
        EXPECT_EQ(call.interface(), "org.freedesktop.FileManager1");
        EXPECT_EQ(call.member(), "ShowItems");
        const QList<QVariant> arguments = call.arguments();
        ASSERT_EQ(arguments.size(), 2);
        // ShowItems takes a list of URIs and a startup id, which is left empty here.
        EXPECT_EQ(arguments[0].toStringList(), QStringList{c.uri});
        EXPECT_EQ(arguments[1].toString(), QString());
    }
}

TEST_F(QtShellTest, FallbackOpensTheItemsFolder)
{
    struct Case {
        std::string path;
        QString folder;
    };
    // A trailing slash still names the folder photos, so its parent opens; a file at the root
    // gives "/".
    const Case cases[] = {
        {"/home/ann/report.pdf", "/home/ann"},
        {"/home/ann/photos/", "/home/ann"},
        {"/report.pdf", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QtShell::fallbackUrl(c.path), QUrl::fromLocalFile(c.folder));
    }
}

// The caller hears whether anything showed the item: the file manager, or
// else a handler of the folder.
TEST_F(QtShellTest, SelectFileOpensTheFolderOnlyWhenTheFileManagerDidNotShowIt)
{
    struct Case {
        bool shown;
        bool folderOpens;
        bool taken;
    };
    // The three outcomes: the file manager shows the item and nothing opens; it fails and the
    // folder opens; it fails and the folder does not open, so nothing is taken.
    for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << ", folder opens " << c.folderOpens);
        std::vector<QDBusMessage> sent;
        std::function<void(bool)> answer;
        std::vector<QUrl> opened;
        std::vector<bool> heard;
        // The sender keeps the answer callback instead of calling it, so the test decides when the
        // file manager answers.
        QtShell shell(
            [&](const QDBusMessage& call, std::function<void(bool)> answered) {
                sent.push_back(call);
                answer = std::move(answered);
            },
            [&](const QUrl& url) {
                opened.push_back(url);
                return c.folderOpens;
            });

        shell.selectFile("/home/ann/report.pdf", [&](bool taken) { heard.push_back(taken); });
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].arguments()[0].toStringList(), QStringList{"file:///home/ann/report.pdf"});
        // The folder must wait for the file manager's answer.
        EXPECT_TRUE(opened.empty()) << "opened before the file manager answered";
        EXPECT_TRUE(heard.empty());

        // Answering late, as an asynchronous D-Bus reply would.
        answer(c.shown);
        EXPECT_EQ(opened, c.shown ? std::vector<QUrl>{} : std::vector{QUrl::fromLocalFile("/home/ann")});
        EXPECT_EQ(heard, std::vector<bool>{c.taken});
    }
}

TEST_F(QtShellTest, OpenFileSaysWhetherAnApplicationTookIt)
{
    for (const bool handled : {true, false}) {
        std::vector<QUrl> opened;
        std::vector<bool> heard;
        // The sender does nothing, since openFile only goes through the opener.
        QtShell shell([](const QDBusMessage&, std::function<void(bool)>) {},
                      [&](const QUrl& url) {
                          opened.push_back(url);
                          return handled;
                      });
        shell.openFile("/home/ann/a b.txt", [&](bool taken) { heard.push_back(taken); });
        // The path with a space reaches the opener as a local-file URL.
        EXPECT_EQ(opened, std::vector{QUrl::fromLocalFile("/home/ann/a b.txt")});
        EXPECT_EQ(heard, std::vector<bool>{handled});
    }
}

// Without a session bus the default sender answers at once, so the folder
// opens without waiting for a timeout.
TEST_F(QtShellTest, WithoutASessionBusSelectFileOpensTheFolder)
{
    // The session bus is pointed at a socket path that does not exist, so connecting to it fails.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/coffer-test-bus", 1);
    std::vector<QUrl> opened;
    QtShell shell(QtShell::sessionBusSender(), [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });

    // A null callback is accepted when no caller wants the answer.
    shell.selectFile("/home/ann/report.pdf", nullptr);

    // Checked straight after the call: the folder has already opened, without any event delivery.
    EXPECT_EQ(opened, std::vector{QUrl::fromLocalFile("/home/ann")});
}

} // namespace
