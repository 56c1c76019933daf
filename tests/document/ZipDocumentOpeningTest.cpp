// Opening archives: the engine, passwords for encrypted names, listing
// errors, automatic extraction and the names' encoding.

#include "document/DocumentScenario.h"

#include "Archive/stream/Bz2Manager.h"
#include "Archive/stream/UGZipArchive.h"
#include "Archive/zip/UZipArchive.h"
#include "Archive/core/ZipEntry.h"
#include "appcore/Preferences.h"
#include "base/text/EncodingItem.h"
#include "base/text/EncodingUtil.h"
#include "support/RequiredTool.h"

#include <algorithm>
#include <filesystem>
#include <typeinfo>

namespace doctest {
namespace {

TEST_F(DocumentTest, ChoosesTheEngineByTheLowerCasedExtension)
{
    struct Case {
        const char* name;
        const std::type_info* engine; // nullptr: none
    };
    const Case cases[] = {
        {"Photos.CBZ", &typeid(UZipArchive)}, {"a.tgz", &typeid(UGZipArchive)}, {"a.tbz2", &typeid(Bz2Manager)},
        {"x.tar.gz", &typeid(UGZipArchive)},  {"notes.txt", nullptr},
    };
    for (const Case& c : cases) {
        const auto engine = doc->archive(dir / c.name, ZipEntry::rootEntry(), "");
        if (!c.engine) {
            EXPECT_EQ(engine, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(engine, nullptr) << c.name;
        EXPECT_EQ(typeid(*engine), *c.engine) << c.name;
    }
}

TEST_F(DocumentTest, AFileNoEngineReadsListsNothingAndExtractsNothing)
{
    const std::string notes = dir.write("notes.txt", "plain");
    doc->setIsAutoExtract(true);
    open(notes);
    EXPECT_TRUE(listedNames().empty());
    EXPECT_TRUE(alerts.messages.empty());
    doc->unArchive();
    settle();
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"notes.txt"});
}

// An archive with nothing in it is no failure: its window stays, empty,
// and extracting it makes nothing and says nothing, a zip as a tar.
TEST_F(DocumentTest, AnArchiveWithoutEntriesOpensAsAnEmptyListing)
{
    const std::pair<const char*, std::string> cases[] {
        { "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0') },
        { "empty.tar", std::string(10240, '\0') },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        testsupport::TempDir folder;
        const std::string archive = folder.write(name, bytes);
        doc = makeDocument();
        window.closed = false;
        open(archive);
        EXPECT_TRUE(alerts.messages.empty()) << alerts.messages.front().title;
        EXPECT_FALSE(window.closed);
        EXPECT_TRUE(listedNames().empty());
        doc->unArchive();
        settle();
        EXPECT_TRUE(alerts.messages.empty()) << alerts.messages.front().title;
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{name});
    }
}

// Names encrypted: the list stays empty until the right password.
TEST_F(DocumentTest, EncryptedNamesAskUntilTheRightPasswordOrCancel)
{
    COFFER_REQUIRE_TOOL("rar");
    const std::string folder = dir / "src";
    dir.write("src/a.txt", "secret text");
    ASSERT_EQ(run("cd " + quote(folder) + " && rar a -inul -hpsecret " + quote(dir / "names.rar") + " a.txt"), 0);

    struct Case {
        std::vector<std::optional<std::string>> answers;
        size_t questions;
        bool listed;
    };
    const Case cases[] = {
        {{"wrong", "secret"}, 2, true},
        {{"wrong", std::nullopt}, 2, false},
        {{std::string()}, 1, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "a.txt");
        doc = makeDocument();
        doc->setIsAutoExtract(true);
        alerts.questions.clear();
        alerts.answers.assign(c.answers.begin(), c.answers.end());
        open(dir / "names.rar");

        ASSERT_EQ(alerts.questions.size(), c.questions);
        EXPECT_NE(alerts.questions.front().title.find("names.rar"), std::string::npos)
            << "the question names the archive: " << alerts.questions.front().title;
        EXPECT_TRUE(alerts.questions.front().secure);
        EXPECT_EQ(listedNames(), c.listed ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
        EXPECT_EQ(doc->correctPwd(), c.listed ? std::optional<std::string>("secret") : std::nullopt);
        // The right password lists and, asked to, extracts at once; giving up
        // leaves an empty window and writes nothing.
        EXPECT_EQ(readFile(dir / "a.txt"), c.listed ? "secret text" : "");
        EXPECT_TRUE(alerts.messages.empty());
        EXPECT_TRUE(hiddenIn(dir.path()).empty());
    }
}

// From the listing's start the window is an archive's, not an empty one
// that takes files: the toolbar is told so at once.
TEST_F(DocumentTest, AnArchiveBeingOpenedIsNoEmptyWindow)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "one.zip", {{"a.txt", "hello"}});
    doc->loadFileStart(dir / "one.zip");
    ASSERT_TRUE(doc->isExecuting());
    EXPECT_TRUE(window.encodingPopupEnabled) << "the toolbar still shows an empty window";
    EXPECT_FALSE(doc->isCanAddFileToZip());
    settle();
}

TEST_F(DocumentTest, EncryptedDataIsListedWithoutAQuestionAndAskedForAtExtraction)
{
    COFFER_REQUIRE_TOOL("zip");
    dir.write("src/a.txt", "data under a password");
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && zip -q -P pw " + quote(dir / "data.zip") + " a.txt"), 0);
    Preferences::savegetIsCloseWindowExtractByAppValue(false);

    open(dir / "data.zip");
    EXPECT_EQ(listedNames(), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(alerts.questions.empty());

    alerts.answers = {"pw"};
    doc->unArchive();
    settle();
    EXPECT_EQ(alerts.questions.size(), 1u);
    EXPECT_EQ(readFile(dir / "a.txt"), "data under a password");
    // An extraction that worked proves the password: the next asks nothing.
    EXPECT_EQ(doc->correctPwd(), std::optional<std::string>("pw"));
    doc->unArchive();
    settle();
    EXPECT_EQ(alerts.questions.size(), 1u);
    EXPECT_EQ(readFile(dir / "a 2.txt"), "data under a password");
}

// The engine's cause, the file, the warning's icon and the document's own
// window; that window then goes, with nothing left to extract.
TEST_F(DocumentTest, AListingErrorAlertsAndClosesTheWindowAndACancelDoesNot)
{
    const std::string bad = dir.write("bad.zip", "this is not a zip archive at all");
    open(bad);
    ASSERT_EQ(alerts.messages.size(), 1u);
    const AlertMessage& alert = alerts.messages.front();
    EXPECT_EQ(alert.title, "Failed to open archive file: it is not an archive of this kind");
    EXPECT_EQ(alert.information, bad);
    EXPECT_EQ(alert.style, AlertStyle::Warning);
    EXPECT_EQ(alert.owner, doc.get());
    EXPECT_TRUE(window.closed);
    EXPECT_TRUE(doc->isClosed());
    window.closed = false;

    COFFER_REQUIRE_TOOL("rar");
    dir.write("src/a.txt", "x");
    ASSERT_EQ(run("cd " + quote(dir / "src") + " && rar a -inul -hpsecret " + quote(dir / "names.rar") + " a.txt"), 0);
    alerts.messages.clear();
    doc = makeDocument();
    doc->setIsAutoExtract(true);
    // Cancelled while the question is up: even the right answer lists nothing
    // more, and nothing is shown or extracted.
    alerts.answers = {"secret"};
    alerts.onAsk = [this] { doc->cancelThread(); };
    open(dir / "names.rar");
    alerts.onAsk = nullptr;
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_TRUE(listedNames().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_FALSE(window.closed) << "a cancelled listing closed its window";
}

TEST_F(DocumentTest, ExtractsAfterListingByFlagOrByPreference)
{
    COFFER_REQUIRE_TOOL("python3");
    makeZip(dir / "one.zip", {{"a.txt", "hello"}});
    struct Case {
        bool flag, preference, extracted;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        std::filesystem::remove(dir / "a.txt");
        Preferences::saveISAutoExtractFileArchive(c.preference);
        doc = makeDocument();
        doc->setIsAutoExtract(c.flag);
        open(dir / "one.zip");
        EXPECT_EQ(std::filesystem::exists(dir / "a.txt"), c.extracted) << c.flag << c.preference;
    }
}

TEST_F(DocumentTest, ChangingTheEncodingListsAgainAndIsRemembered)
{
    COFFER_REQUIRE_TOOL("python3");
    // A name written in windows-1251 without the UTF-8 flag: python writes a
    // same-length ASCII stand-in, whose bytes are then swapped for the real ones.
    const std::string cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2.txt"; // "Привет.txt" in windows-1251
    const std::string standIn(cyrillic.size() - 4, 'Q');
    makeZip(dir / "names.zip", {{standIn + ".txt", "x"}});
    std::string bytes = readFile(dir / "names.zip");
    for (size_t at = bytes.find(standIn); at != std::string::npos; at = bytes.find(standIn, at))
        bytes.replace(at, standIn.size(), cyrillic.substr(0, standIn.size()));
    dir.write("names.zip", bytes);

    open(dir / "names.zip");
    const auto list = ZipDocument::allEncodingList();
    const auto cp1251 = std::find_if(list.begin(), list.end(), [](const EncodingItem& item) {
        return EncodingUtil::convertStringToNSStringEncoding(item.name()) ==
               EncodingUtil::convertStringToNSStringEncoding("windows-1251");
    });
    ASSERT_NE(cp1251, list.end());

    doc->changeEncoding(*cp1251);
    EXPECT_TRUE(doc->isExecuting()) << "the list is read again as a job";
    settle();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"});
    EXPECT_EQ(window.encodingIndex, size_t(cp1251 - list.begin()));

    // The next opening of the file decodes with the remembered encoding.
    doc = makeDocument();
    open(dir / "names.zip");
    EXPECT_EQ(listedNames(), std::vector<std::string>{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"});
    EXPECT_EQ(window.encodingIndex, size_t(cp1251 - list.begin()));

    doc->changeEncoding(EncodingItem::automatic());
    settle();
    EXPECT_EQ(doc->getCurrentFileEncoding(), 0xFFFFFFFFu);
    EXPECT_EQ(window.encodingIndex, 0u);
}

// The window extracts every entry under the name it lists, and a charset
// chosen from the menu renames them all at once, plain names unchanged.
TEST_F(DocumentTest, TheWindowExtractsEntriesUnderTheNamesItLists)
{
    COFFER_REQUIRE_TOOL("python3");
    // "ЯЯЯЯ" in code page 866: letters too few to tell their charset by.
    const std::string cp866 = "\x9f\x9f\x9f\x9f";
    const std::string standIn(cp866.size(), 'Q');
    makeZip(dir / "names.zip", {{"ab/cde.txt", "ascii"}, {standIn + ".txt", "raw"}});
    std::string bytes = readFile(dir / "names.zip");
    for (size_t at = bytes.find(standIn); at != std::string::npos; at = bytes.find(standIn, at))
        bytes.replace(at, standIn.size(), cp866);
    dir.write("names.zip", bytes);

    open(dir / "names.zip");
    // Python writes the zip as made on Unix: detection reads it as Latin.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"ab", "ŸŸŸŸ.txt"}));
    const auto list = ZipDocument::allEncodingList();
    const auto chosen = std::find_if(list.begin(), list.end(), [](const EncodingItem& item) {
        return EncodingUtil::convertStringToNSStringEncoding(item.name()) ==
               EncodingUtil::convertStringToNSStringEncoding("IBM866");
    });
    ASSERT_NE(chosen, list.end());
    doc->changeEncoding(*chosen);
    settle();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"ab", "ЯЯЯЯ.txt"}));

    doc->unArchive();
    settle();
    EXPECT_TRUE(alerts.messages.empty());
    // Two items at the top: they come out in a folder named after the archive.
    EXPECT_EQ(listFolder(dir / "names"), (std::vector<std::string>{"ab", "ЯЯЯЯ.txt"}));
    EXPECT_EQ(listFolder(dir / "names/ab"), std::vector<std::string>{"cde.txt"});
}

} // namespace
} // namespace doctest
