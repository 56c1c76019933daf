/*
 * Tests how CodeFactory picks a row by file name and extension, builds that row's scanner, and
 * caches the parsed syntax files. The bundle holds six small syntax files, and user syntax files
 * are saved through EditorUserDefaults. Each bundle file's only keyword is "from_" plus its name,
 * and each user file's is "user_" plus its file name, so source() tells which file a scanner was
 * built from. Other tests cover the size limit, cache keys, reloading user tables, the built-in
 * tables' sizes, and making scanners on many threads while the tables reload.
 */
#include "syntax/CodeFactory.h"

#include "platform/TextStorage.h"
#include "support/TempDir.h"
#include "syntax/CodeFormatParser.h"
#include "syntax/EditorUserDefaults.h"
#include "syntax/OtherTextFileFormatParser.h"
#include "syntax/UserSyntaxHome.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <typeinfo>

#include <gtest/gtest.h>

namespace {

// A factory over a bundle of small syntax files made here, with its own
// data folder and defaults file for the user's tables.
class Factory : public UserSyntaxHome {
protected:
    // The base SetUp runs first; then each bundle file is one group, "Words", holding a single
    // keyword, such as "from_js" in js.stx.
    void SetUp() override
    {
        UserSyntaxHome::SetUp();
        for (const char* name : {"redis.conf", "htaccess", "js", "cpp", "html5", "xml"})
            bundleDir_.write(std::string(name) + ".stx", std::string("#KEYWORD=Words\nfrom_") + name + "\n");
    }
    // A user syntax file claiming parts, written and saved.
    void addUserFile(const std::string& name, const std::string& parts, bool isOnlyFile)
    {
        // Claims by file name go to the SyntaxFileOnly folder and are saved with the only-file
        // setting; claims by extension go to SyntaxFile.
        const std::string folder = isOnlyFile ? "data/coffer/Editor/SyntaxFileOnly/" : "data/coffer/Editor/SyntaxFile/";
        dir_.write(folder + name, "#KEYWORD=Words\nuser_" + name + "\n");
        platform::Error error;
        // An ASSERT in this void helper returns only from the helper, so a failed save is reported
        // but the calling test runs on.
        ASSERT_TRUE(isOnlyFile ? EditorUserDefaults::saveEditorOnlyFileSyntaxSettings(parts, name, &error)
                               : EditorUserDefaults::saveEditorSyntaxSettings(parts, name, &error));
    }

    // Which keyword the scanner's definition knows: the file it came from.
    static std::string source(const CodeFormatParser& parser)
    {
        const StxParser& stx = *parser.stxParser();
        // A scanner built from no file, or from a file with no groups, reports "".
        if (stx.keywordItems().empty())
            return "";
        // The first keyword of the first group; each file made here holds exactly one.
        const std::u16string& word = stx.keywordItems()[0]->keywords()[0];
        return std::string(word.begin(), word.end());
    }

    testsupport::TempDir bundleDir_;
    // Declared after bundleDir_, so the bundle is built from a folder that already exists.
    platform::Bundle bundle_{bundleDir_.path()};
};

bool isPlainText(const CodeFormatParser& parser)
{
    // The plain-text scanner is told apart by its class alone.
    return dynamic_cast<const OtherTextFileFormatParser*>(&parser) != nullptr;
}

} // namespace

TEST_F(Factory, NamesAndExtensionsChooseRowsAndLabelTheScanner)
{
    CodeFactory factory(bundle_);
    struct Case {
        const char* extension;
        // Passed through as the inner extension; the "erb" rows use it, or the path's inner
        // extension, to pick HTML or XML.
        std::optional<std::string_view> inner;
        const char* path;
        const char* cls;      // "" for the plain-text scanner
        // Expected both as formatType() and as extTag().
        const char* key;
        const char* contains;
        const char* from;
    };
    const Case cases[] = {
        {"conf", std::nullopt, "/srv/redis.conf", "CommonFormatParser", "conf", "", "from_redis.conf"},
        {"", std::nullopt, "/srv/.htaccess", "CommonFormatParser", "", "", "from_htaccess"},
        // File names match with case, so this one falls to its (unknown) extension.
        {"", std::nullopt, "/srv/.HTACCESS", "", "txt", "", ""},
        {"JS", std::nullopt, "Untitle.JS", "JSFormatParser", "js", "", "from_js"},
        {"erb", std::nullopt, "a.html.erb", "HtmlFormatParser", "html", "rb", "from_html5"},
        {"erb", "", "a.erb", "HtmlFormatParser", "html", "rb", "from_html5"},
        {"ERB", "XML", "a.xml.erb", "XmlFormatParser", "xml", "rb", "from_xml"},
        {"zzz", std::nullopt, "a.zzz", "", "txt", "", ""},
        // No syntax file of its own: an empty description.
        {"ashx", std::nullopt, "h.ashx", "AshxFormatParser", "ashx", "", ""},
        // A built-in row whose file the bundle lacks.
        {"py", std::nullopt, "a.py", "PythonFormatParser", "py", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case gives an extension, an optional inner extension and a path; the row chosen
        // decides the scanner's class, its key and the file it reads.
        std::unique_ptr<CodeFormatParser> parser = factory.codeFormatParserWithExtension(c.extension, c.inner, c.path);
        ASSERT_TRUE(parser);
        // An empty expected class means the plain-text scanner, which has no row.
        if (*c.cls == '\0') {
            EXPECT_TRUE(isPlainText(*parser));
            EXPECT_EQ(parser->codeConfigItem(), nullptr);
        } else {
            // The scanner's class per row is tested with the language scanners.
            ASSERT_NE(parser->codeConfigItem(), nullptr);
            EXPECT_EQ(parser->codeConfigItem()->cls(), c.cls);
        }
        EXPECT_EQ(parser->formatType(), c.key);
        EXPECT_EQ(parser->extTag(), c.key);
        EXPECT_EQ(parser->formatInContainsType(), c.contains);
        EXPECT_EQ(source(*parser), c.from);
    }

    // Without a path, the file name is "Untitle." plus the extension as given.
    std::unique_ptr<CodeFormatParser> js = factory.codeFormatParserWithExtension("JS");
    EXPECT_EQ(js->fileName(), "Untitle.JS");
    // A path is split into its file name and its folder, without the trailing slash.
    EXPECT_EQ(factory.codeFormatParser("/srv/web/redis.conf")->fileName(), "redis.conf");
    EXPECT_EQ(factory.codeFormatParser("/srv/web/redis.conf")->folderPath(), "/srv/web");
}

TEST_F(Factory, TheScannerMadeColoursByItsRowsFile)
{
    CodeFactory factory(bundle_);
    std::unique_ptr<CodeFormatParser> parser =
        factory.codeFormatParserWithExtension("conf", std::nullopt, "redis.conf");
    auto storage = std::make_shared<platform::TextStorage>(u"x from_redis.conf y");
    // Scans the whole text, from 0 to its length.
    parser->parserValueWithTextStorage(storage, 0, static_cast<int64_t>(storage->length()));
    ASSERT_FALSE(parser->keywordsItems().empty());
    ASSERT_EQ(parser->keywordsItems()[0].size(), 1u);
    // "from_redis.conf" starts after "x " at 2 and is 15 characters long.
    EXPECT_EQ(parser->keywordsItems()[0][0]->range(), (platform::Range{2, 15}));
}

TEST_F(Factory, FilesOverTwoMebibytesAreMadePlainText)
{
    CodeFactory factory(bundle_);
    const std::string big = dir_ / "big.js";
    const std::string exact = dir_ / "exact.js";
    // kMaxColouredFileSize + 1 bytes gives plain text, and exactly the limit still gives a
    // coloured scanner.
    std::filesystem::resize_file(dir_.write("big.js", ""), CodeFactory::kMaxColouredFileSize + 1);
    std::filesystem::resize_file(dir_.write("exact.js", ""), CodeFactory::kMaxColouredFileSize);

    EXPECT_TRUE(isPlainText(*factory.codeFormatParserWithExtension("js", std::nullopt, big)));
    EXPECT_EQ(factory.codeFormatParserWithExtension("js", std::nullopt, big)->formatType(), "txt");
    EXPECT_FALSE(isPlainText(*factory.codeFormatParserWithExtension("js", std::nullopt, exact)));
    // A path that does not exist is not treated as too big.
    EXPECT_FALSE(isPlainText(*factory.codeFormatParserWithExtension("js", std::nullopt, dir_ / "missing.js")));
}

TEST_F(Factory, AnExtensionAloneNeverLooksAtTheWorkingFolder)
{
    CodeFactory factory(bundle_);
    // An over-limit "Untitle.js" in the working folder would be taken as too big if the default
    // name were looked up there.
    std::filesystem::resize_file(dir_.write("Untitle.js", ""), CodeFactory::kMaxColouredFileSize + 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    const bool plain = isPlainText(*factory.codeFormatParserWithExtension("js"));
    // The working folder is restored before the check, so a failure leaves other tests unaffected.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(plain);
}

TEST_F(Factory, UserTablesComeBeforeBuiltInOnesOfTheSameKind)
{
    // "JS, css" claims two extensions in one setting; the case and the space after the comma do
    // not matter.
    addUserFile("mine.stx", "JS, css", false);
    addUserFile("redis-mine.stx", "redis.conf", true);
    CodeFactory factory(bundle_);

    std::unique_ptr<CodeFormatParser> js = factory.codeFormatParserWithExtension("js");
    EXPECT_EQ(js->codeConfigItem()->configType(), CodeConfigItem::kUserExtension);
    EXPECT_EQ(js->codeConfigItem()->cls(), "CommonFormatParser");
    EXPECT_EQ(js->codeConfigItem()->extension(), "mine");
    EXPECT_EQ(source(*js), "user_mine.stx");
    EXPECT_EQ(source(*factory.codeFormatParserWithExtension("CSS")), "user_mine.stx");

    EXPECT_EQ(source(*factory.codeFormatParser("/x/redis.conf")), "user_redis-mine.stx");
    // A file name claimed by the user beats even a user extension.
    addUserFile("conf.stx", "conf", false);
    // User tables are read when the factory is built, so the new claim counts only after this
    // reload.
    factory.loadCustomExtensionsSyntax();
    // The name-only claim on "redis.conf" still wins over the user's "conf" extension, while other
    // .conf files take the new one.
    EXPECT_EQ(source(*factory.codeFormatParser("/x/redis.conf")), "user_redis-mine.stx");
    EXPECT_EQ(source(*factory.codeFormatParser("/x/other.conf")), "user_conf.stx");

    // One entry per user file: mine.stx, redis-mine.stx and conf.stx.
    EXPECT_EQ(factory.customExtensions().size(), 3u);
    EXPECT_TRUE(factory.isSupportTextFormat("css", ""));
}

TEST_F(Factory, ParsedFilesAreSharedByCacheKey)
{
    addUserFile("js.stx", "userjs", false);
    CodeFactory factory(bundle_);
    auto cpp = factory.codeFormatParserWithExtension("cpp");
    auto h = factory.codeFormatParserWithExtension("h");
    // "cpp" and "h" share one row file, so they get the same parsed file, kept under
    // "Default-cpp.stx".
    EXPECT_EQ(cpp->stxParser(), h->stxParser());
    EXPECT_EQ(factory.getStxParser("Default-cpp.stx"), cpp->stxParser());

    auto js = factory.codeFormatParserWithExtension("js");
    // JSON reads the same cached file and scans a copy of it without keyword groups.
    EXPECT_EQ(js->stxParser(), factory.getStxParser("Default-js.stx"));
    EXPECT_NE(factory.codeFormatParserWithExtension("json")->stxParser(), js->stxParser());
    EXPECT_EQ(factory.getStxParser("Default-js.stx"), js->stxParser());
    // The user's file of the same name is cached apart from the built-in one.
    auto userJs = factory.codeFormatParserWithExtension("userjs");
    // The user's js.stx is cached under "Extension-js.stx", apart from the built-in
    // "Default-js.stx".
    EXPECT_NE(userJs->stxParser(), js->stxParser());
    EXPECT_EQ(source(*userJs), "user_js.stx");

    // Rows without a file cache nothing.
    EXPECT_NE(factory.codeFormatParserWithExtension("ashx")->stxParser(),
              factory.codeFormatParserWithExtension("ashx")->stxParser());

    // Clears the cache: the key is gone, and the next "cpp" scanner gets a newly parsed file.
    factory.removeAllCodeFormatContainer();
    EXPECT_EQ(factory.getStxParser("Default-cpp.stx"), nullptr);
    EXPECT_NE(factory.codeFormatParserWithExtension("cpp")->stxParser(), cpp->stxParser());
}

TEST_F(Factory, ReloadingUserTablesReadsTheUsersFilesAgain)
{
    addUserFile("mine.stx", "js", false);
    CodeFactory factory(bundle_);
    auto bundled = factory.codeFormatParserWithExtension("cpp");
    EXPECT_EQ(source(*factory.codeFormatParserWithExtension("js")), "user_mine.stx");

    // Editing the file alone changes nothing until the tables are reloaded.
    dir_.write("data/coffer/Editor/SyntaxFile/mine.stx", "#KEYWORD=Words\nedited\n");
    EXPECT_EQ(source(*factory.codeFormatParserWithExtension("js")), "user_mine.stx");
    factory.loadCustomExtensionsSyntax();
    EXPECT_EQ(source(*factory.codeFormatParserWithExtension("js")), "edited");
    // Built-in files stay cached.
    EXPECT_EQ(factory.codeFormatParserWithExtension("cpp")->stxParser(), bundled->stxParser());
}

TEST(CodeFactoryKeys, CacheKeysFollowTheRowsOrigin)
{
    struct Case {
        std::optional<CodeConfigItem> row;
        std::optional<std::string> key;
    };
    // The key is chosen by the row's origin: no row, or a row without a file, gives no key;
    // otherwise the prefix is Default-, Extension-, FileOnly- or FileOnlyLocal- before the file
    // name.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {CodeConfigItem("AshxFormatParser", "", "", CodeConfigItem::kBuiltInExtension), std::nullopt},
        {CodeConfigItem::instanceWithStxFile("JSFormatParser", "js.stx", CodeConfigItem::kBuiltInExtension),
         "Default-js.stx"},
        {CodeConfigItem::instanceWithStxFile("C", "js.stx", CodeConfigItem::kUserExtension), "Extension-js.stx"},
        {CodeConfigItem::instanceWithStxFile("C", "a.stx", CodeConfigItem::kUserFileName), "FileOnly-a.stx"},
        {CodeConfigItem::instanceWithStxFile("C", "redis.conf.stx", CodeConfigItem::kBuiltInFileName),
         "FileOnlyLocal-redis.conf.stx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeFactory::getStxParserFlag(c.row), c.key);
}

TEST(CodeFactoryKeys, RowsDescribeThemselves)
{
    // The extension is the file name without ".stx": "redis.conf.stx" gives "redis.conf".
    const CodeConfigItem row = CodeConfigItem::instanceWithStxFile("CommonFormatParser", "redis.conf.stx", 4);
    EXPECT_EQ(row.extension(), "redis.conf");
    const std::string text = row.description();
    EXPECT_TRUE(text.starts_with("<CodeConfigItem:0x")) << text;
    EXPECT_TRUE(text.ends_with(">class:CommonFormatParser,stx:redis.conf.stx,extension:redis.conf,type:4")) << text;
}

TEST_F(Factory, TextExtensionsAreMatchedUnchanged)
{
    addUserFile("u.stx", "myext", false);
    CodeFactory factory(bundle_);
    // Includes the user's "myext" as well as the built-in text extensions.
    EXPECT_EQ(factory.allSupportTextExtensions().size(), 85u);
    for (const char* yes : {"md", "", "master", "myext", "aspcore"})
        EXPECT_TRUE(factory.isSupportTextFormat(yes, "")) << yes;
    // Matching is by exact string: "MD" and "Txt" fail even though "md" and "txt" pass.
    for (const char* no : {"MD", "zzz", "Txt"})
        EXPECT_FALSE(factory.isSupportTextFormat(no, "")) << no;

    const std::vector<std::string> offered = CodeFactory::createTextFileFormat();
    ASSERT_EQ(offered.size(), 26u);
    EXPECT_EQ(offered.front(), "txt");
    EXPECT_EQ(offered.back(), "vb");
    EXPECT_EQ(CodeFactory::builtInExtensionTable().size(), 59u);
}

TEST_F(Factory, ScannersAreMadeSafelyWhileUserTablesReload)
{
    addUserFile("mine.stx", "js", false);
    CodeFactory factory(bundle_);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};

    // Runs until the makers finish, switching the user file's claim between "cpp" and "js" and
    // reloading both user tables each time.
    std::thread reloader([&] {
        bool claimed = true;
        while (!stop) {
            platform::Error error;
            // Alternately claim and give up "js", so rows come and go.
            (void)EditorUserDefaults::saveEditorSyntaxSettings(claimed ? "cpp" : "js", "mine.stx", &error);
            claimed = !claimed;
            factory.loadCustomExtensionsSyntax();
            factory.loadCustomOnlyForFileSyntax();
        }
    });
    std::vector<std::thread> makers;
    for (int t = 0; t < 8; ++t) {
        makers.emplace_back([&, t] {
            // (i + t) % 6 staggers the threads, so at any moment different extensions are being
            // asked for.
            const char* extensions[] = {"js", "cpp", "h", "conf", "zzz", "html"};
            for (int i = 0; i < 300; ++i) {
                std::unique_ptr<CodeFormatParser> parser =
                    factory.codeFormatParserWithExtension(extensions[(i + t) % 6]);
                const std::string from = source(*parser);
                // Any scanner must have read one of the files made here, or none.
                const bool known = from.empty() || from.starts_with("from_") || from == "user_mine.stx";
                if (!parser->stxParser() || !known)
                    ++failures;
                // Every 50th scanner also clears the cache under the other threads.
                if (i % 50 == 0)
                    factory.removeAllCodeFormatContainer();
            }
        });
    }
    for (std::thread& maker : makers)
        maker.join();
    // Stop is set only after all makers have joined, so the reloader runs for the whole test.
    stop = true;
    reloader.join();
    EXPECT_EQ(failures, 0);
}
