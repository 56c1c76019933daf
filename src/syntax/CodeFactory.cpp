/*
 * Turns a file path or extension into a configured scanner. The path is first checked for size,
 * and the lower-cased extension is then looked up, with "erb" remapped to the page's own language.
 * getConfigItem searches four tables under the mutex. getFormatParser picks the scanner class from
 * the maker table by name and gives it a syntax definition. Definitions are cached in
 * codeFormatContainer_ under a key built from the row's config type and syntax file, so all
 * scanners made from one row share one parse. Reloading a user table swaps that table and drops
 * only that table's cached definitions.
 */
#include "syntax/CodeFactory.h"

#include "base/core/BasicBundle.h"
#include "base/files/FileUtil.h"
#include "syntax/AsaxFormatParser.h"
#include "syntax/AshxFormatParser.h"
#include "syntax/AspHtmlFormatParser.h"
#include "syntax/AspxHtmlFormatParser.h"
#include "syntax/CommonFormatParser.h"
#include "syntax/EditorUserDefaults.h"
#include "syntax/EditorUtils.h"
#include "syntax/HtcFormatParser.h"
#include "syntax/HtmlFormatParser.h"
#include "syntax/JspHtmlFormatParser.h"
#include "syntax/OtherTextFileFormatParser.h"
#include "syntax/PhpHtmlFormatParser.h"
#include "syntax/ShtmlFormatParser.h"
#include "syntax/SyntaxText.h"
#include "syntax/XmlFormatParser.h"
#include "syntax/XslFormatParser.h"
// Language scanners.
#include "syntax/AsmFormatParser.h"
#include "syntax/AspFormatParser.h"
#include "syntax/CFormatParser.h"
#include "syntax/CppFormatParser.h"
#include "syntax/CsFormatParser.h"
#include "syntax/CssFormatParser.h"
#include "syntax/ErlangFormatParser.h"
#include "syntax/JSFormatParser.h"
#include "syntax/JavaFormatParser.h"
#include "syntax/JsonFormatParser.h"
#include "syntax/JspFormatParser.h"
#include "syntax/ObjcFormatParser.h"
#include "syntax/PerlFormatParser.h"
#include "syntax/PhpFormatParser.h"
#include "syntax/PythonFormatParser.h"
#include "syntax/RubyFormatParser.h"
#include "syntax/SqlFormatParser.h"
#include "syntax/VbNetFormatParser.h"
#include "syntax/VbsFormatParser.h"

#include <filesystem>
#include <system_error>

namespace {

// The fallback is labelled "txt" and made with no row, so its definition comes from
// instanceWithStxFile given no path and is never cached.
constexpr const char* kPlainTextKey = "txt";
constexpr const char* kPlainTextClass = "OtherTextFileFormatParser";
constexpr const char* kCommonClass = "CommonFormatParser";

// Adapts each scanner type to the one Maker signature, so the table below can hold them side by
// side.
template <class Parser>
std::unique_ptr<CodeFormatParser> make(std::shared_ptr<const StxParser> stxParser)
{
    return CodeFormatParser::instanceWithStxParser<Parser>(std::move(stxParser));
}

// Class name to maker. A row naming a class missing here is made as a
// CommonFormatParser over its own syntax file.
const std::map<std::string, CodeFactory::Maker>& makers()
{
    // Built on first use as a function-local static, so it is ready before any factory, the shared
    // one included, first asks for a maker.
    static const std::map<std::string, CodeFactory::Maker> table{
        {kCommonClass, &make<CommonFormatParser>},
        {kPlainTextClass, &make<OtherTextFileFormatParser>},
        {"HtmlFormatParser", &make<HtmlFormatParser>},
        {"HtcFormatParser", &make<HtcFormatParser>},
        {"ShtmlFormatParser", &make<ShtmlFormatParser>},
        {"XmlFormatParser", &make<XmlFormatParser>},
        {"XslFormatParser", &make<XslFormatParser>},
        {"AspHtmlFormatParser", &make<AspHtmlFormatParser>},
        {"AspxHtmlFormatParser", &make<AspxHtmlFormatParser>},
        {"JspHtmlFormatParser", &make<JspHtmlFormatParser>},
        {"PhpHtmlFormatParser", &make<PhpHtmlFormatParser>},
        {"AshxFormatParser", &make<AshxFormatParser>},
        {"AsaxFormatParser", &make<AsaxFormatParser>},
        // Language scanners.
        {"AsmFormatParser", &make<AsmFormatParser>},
        {"AspFormatParser", &make<AspFormatParser>},
        {"CFormatParser", &make<CFormatParser>},
        {"CppFormatParser", &make<CppFormatParser>},
        {"CsFormatParser", &make<CsFormatParser>},
        {"CssFormatParser", &make<CssFormatParser>},
        {"ErlangFormatParser", &make<ErlangFormatParser>},
        {"JSFormatParser", &make<JSFormatParser>},
        {"JavaFormatParser", &make<JavaFormatParser>},
        {"JsonFormatParser", &make<JsonFormatParser>},
        {"JspFormatParser", &make<JspFormatParser>},
        {"ObjcFormatParser", &make<ObjcFormatParser>},
        {"PerlFormatParser", &make<PerlFormatParser>},
        {"PhpFormatParser", &make<PhpFormatParser>},
        {"PythonFormatParser", &make<PythonFormatParser>},
        {"RubyFormatParser", &make<RubyFormatParser>},
        {"SqlFormatParser", &make<SqlFormatParser>},
        {"VbNetFormatParser", &make<VbNetFormatParser>},
        {"VbsFormatParser", &make<VbsFormatParser>},
    };
    return table;
}

const CodeFactory::Maker& makerFor(const std::string& cls)
{
    auto found = makers().find(cls);
    // Unknown class names get the common scanner; at() finds kCommonClass because it is a row of
    // the table above.
    return found != makers().end() ? found->second : makers().at(kCommonClass);
}

// A missing or unreadable file counts as empty.
uint64_t fileSize(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports failure instead of throwing. A made-up path such as
    // "Untitle.js" that does not exist measures 0 and so always passes the size check.
    const uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Every user row is made as CommonFormatParser over the syntax file the user named. configType
// records which user table the row came from, and that later picks its cache prefix.
std::map<std::string, CodeConfigItem> userTable(const EditorUserDefaults::ClaimMap& claims, int64_t configType)
{
    std::map<std::string, CodeConfigItem> table;
    for (const auto& [key, stxFile] : claims)
        table.emplace(key, CodeConfigItem::instanceWithStxFile(kCommonClass, stxFile, configType));
    return table;
}

// Drops the cached files of one user table, so a reload reads them afresh.
void forgetCached(std::map<std::string, std::shared_ptr<const StxParser>>& cache, const std::string& prefix)
{
    // erase returns the following iterator, so each step either erases or moves on, never both.
    // "FileOnlyLocal-htaccess.stx" does not start with "FileOnly-" because its ninth character is
    // 'L', so built-in file-name entries survive, as do "Default-" ones.
    for (auto it = cache.begin(); it != cache.end();)
        it = it->first.starts_with(prefix) ? cache.erase(it) : std::next(it);
}

} // namespace

CodeFactory& CodeFactory::singleInstance()
{
    // Initialisation of a function-local static runs once even under concurrent first calls; the
    // constructor loads both user tables.
    static CodeFactory factory(basicBundle());
    return factory;
}

// The text-extension set is fixed here and never reloaded. The two loads that follow each take the
// mutex themselves.
CodeFactory::CodeFactory(const platform::Bundle& resources)
    : resources_(resources), allSupportTextExtensions_(textExtension())
{
    loadCustomExtensionsSyntax();
    loadCustomOnlyForFileSyntax();
}

CodeFactory::~CodeFactory() = default;

std::unique_ptr<CodeFormatParser> CodeFactory::codeFormatParserWithExtension(std::string_view extension)
{
    // With an empty extension the name stays "Untitle", whose extension key is empty. With "js" it
    // becomes "Untitle.js", which finds the js row.
    std::string path = "Untitle";
    if (!extension.empty())
        path += "." + std::string(extension);
    // The name is made up: no file to measure. Pages ask this for every
    // embedded block, so a look at the disk here would cost a system call
    // per block and depend on whatever the working folder holds.
    return parserForName(extension, std::nullopt, path);
}

std::unique_ptr<CodeFormatParser> CodeFactory::codeFormatParser(std::string_view path)
{
    // Goes through the size-checked entry with no inner extension, so an "erb" path scans as html
    // with Ruby embedded. The path's folder and name label the scanner.
    return codeFormatParserWithExtension(FileUtil::getFileExtension(path), std::nullopt, std::string(path));
}

std::unique_ptr<CodeFormatParser> CodeFactory::codeFormatParserWithExtension(
    std::string_view extension, std::optional<std::string_view> inExtension, const std::string& filePath)
{
    // Above 0x200000 bytes (2,097,152) no table is consulted, not even a user file-name row, and
    // the erb marker is dropped too.
    if (fileSize(filePath) > kMaxColouredFileSize)
        return getFormatParser(kPlainTextKey, kPlainTextClass, "", filePath, std::nullopt);
    return parserForName(extension, inExtension, filePath);
}

std::unique_ptr<CodeFormatParser> CodeFactory::parserForName(std::string_view extension,
                                                             std::optional<std::string_view> inExtension,
                                                             const std::string& filePath)
{
    // Lower-cased, so "JS" finds the "js" row. The file-name tables match the name exactly as
    // given.
    const std::string key = SyntaxText::lowerCaseUtf8(extension);
    std::string lookUpKey = key;
    std::string containsLanguageType;
    // For example, "page.html.erb" with inExtension "html" looks up "html", and the scanner is
    // labelled "html" and as containing "rb", not as "erb".
    if (key == "erb") {
        // Embedded Ruby: the page's own language scans, Ruby is embedded.
        lookUpKey = inExtension && !inExtension->empty() ? SyntaxText::lowerCaseUtf8(*inExtension) : "html";
        containsLanguageType = "rb";
    }
    // File-name rows are tried before extensions, so "redis.conf" gets its own row, while any
    // other ".conf" file has no extension row and falls to plain text.
    const std::optional<CodeConfigItem> row = getConfigItem(lookUpKey, FileUtil::getFileName(filePath));
    if (row)
        return getFormatParser(lookUpKey, row->cls(), containsLanguageType, filePath, row);
    // Plain text still carries the "rb" marker for an erb page whose language no table knows.
    return getFormatParser(kPlainTextKey, kPlainTextClass, containsLanguageType, filePath, std::nullopt);
}

std::optional<CodeConfigItem> CodeFactory::getConfigItem(const std::string& key, const std::string& fileName) const
{
    // One lock covers all four searches, so a reload cannot swap a user table halfway through. The
    // row is returned as a copy, so it stays valid after unlocking.
    std::lock_guard lock(mutex_);
    if (auto found = customFileNames_.find(fileName); found != customFileNames_.end())
        return found->second;
    if (auto found = builtInFileNameTable().find(fileName); found != builtInFileNameTable().end())
        return found->second;
    if (auto found = customExtensions_.find(key); found != customExtensions_.end())
        return found->second;
    if (auto found = builtInExtensionTable().find(key); found != builtInExtensionTable().end())
        return found->second;
    return std::nullopt;
}

std::unique_ptr<CodeFormatParser> CodeFactory::getFormatParser(const std::string& key, const std::string& cls,
                                                               const std::string& containsLanguageType,
                                                               const std::string& filePath,
                                                               const std::optional<CodeConfigItem>& configItem)
{
    // The class comes from cls rather than from the row, which lets the fallback calls pass the
    // plain-text class with no row at all.
    std::unique_ptr<CodeFormatParser> parser = makerFor(cls)(stxParserForConfigItem(configItem));
    // setCodeConfigItem copies the row into its own shared store, so passing the address of this
    // caller's optional leaves nothing dangling.
    parser->setCodeConfigItem(configItem ? &*configItem : nullptr);
    parser->setExtTag(key);
    parser->setFormatType(key);
    parser->setFormatInContainsType(containsLanguageType);
    parser->setFolderPath(FileUtil::getFileDirectory(filePath));
    parser->setFileName(FileUtil::getFileName(filePath));
    return parser;
}

std::shared_ptr<const StxParser> CodeFactory::stxParserForConfigItem(const std::optional<CodeConfigItem>& configItem)
{
    // Rows whose syntax file is empty, such as the "ashx" and "asax" rows, get no key, so their
    // definition is parsed on every call.
    const std::optional<std::string> key = getStxParserFlag(configItem);
    if (std::shared_ptr<const StxParser> cached = getStxParser(key))
        return cached;
    // Parsed outside the lock, so a slow file read does not hold up other threads' lookups.
    std::shared_ptr<const StxParser> parsed =
        StxParser::instanceWithStxFile(configItem ? EditorUtils::sourceURLWithConfigItem(*configItem, resources_)
                                                  : std::nullopt);
    if (!key)
        return parsed;
    // Two threads may have read the same file; the first one stored is the
    // one every scanner shares.
    std::lock_guard lock(mutex_);
    // emplace keeps an entry already there and returns it, so a parse that lost the race is
    // dropped.
    return codeFormatContainer_.emplace(*key, std::move(parsed)).first->second;
}

std::optional<std::string> CodeFactory::getStxParserFlag(const std::optional<CodeConfigItem>& configItem)
{
    // The prefix keeps one file apart per table. "css3.stx" from the built-in extension row is
    // cached as "Default-css3.stx", while a user extension row naming the same file is cached as
    // "Extension-css3.stx", so a user reload never drops the built-in entry.
    if (!configItem || configItem->stxFilePath().empty())
        return std::nullopt;
    switch (configItem->configType()) {
    case CodeConfigItem::kUserExtension:
        return "Extension-" + configItem->stxFilePath();
    case CodeConfigItem::kUserFileName:
        return "FileOnly-" + configItem->stxFilePath();
    case CodeConfigItem::kBuiltInFileName:
        return "FileOnlyLocal-" + configItem->stxFilePath();
    // Built-in extension rows, and any other config type, land here.
    default:
        return "Default-" + configItem->stxFilePath();
    }
}

std::shared_ptr<const StxParser> CodeFactory::getStxParser(const std::optional<std::string>& key) const
{
    if (!key)
        return nullptr;
    std::lock_guard lock(mutex_);
    auto found = codeFormatContainer_.find(*key);
    return found == codeFormatContainer_.end() ? nullptr : found->second;
}

// Unlike the emplace in stxParserForConfigItem, this replaces an entry already stored under the
// key.
void CodeFactory::saveStxParser(const std::optional<std::string>& key, std::shared_ptr<const StxParser> parser)
{
    if (!key || !parser)
        return;
    std::lock_guard lock(mutex_);
    codeFormatContainer_.insert_or_assign(*key, std::move(parser));
}

// Scanners already made keep the definitions they share; only later requests read the files again.
void CodeFactory::removeAllCodeFormatContainer()
{
    std::lock_guard lock(mutex_);
    codeFormatContainer_.clear();
}

void CodeFactory::loadCustomExtensionsSyntax()
{
    loadUserTable(false);
}

void CodeFactory::loadCustomOnlyForFileSyntax()
{
    loadUserTable(true);
}

// The new table replaces the whole old one, so a key removed from the settings disappears with it.
void CodeFactory::loadUserTable(bool isOnlyFile)
{
    // Read the settings before locking: they have a lock of their own.
    std::map<std::string, CodeConfigItem> table =
        isOnlyFile ? userTable(EditorUserDefaults::getAllExtensionsToOnlyFileName(), CodeConfigItem::kUserFileName)
                   : userTable(EditorUserDefaults::getAllExtensionsToFileName(), CodeConfigItem::kUserExtension);
    // Swapping the table and trimming the cache under one lock makes both changes appear together
    // to any other holder of the lock.
    std::lock_guard lock(mutex_);
    (isOnlyFile ? customFileNames_ : customExtensions_) = std::move(table);
    // The user may have changed the files too: read them afresh.
    forgetCached(codeFormatContainer_, isOnlyFile ? "FileOnly-" : "Extension-");
}

// Keys are compared exactly as given, so "JS" is not found though "js" is. The empty extension is
// in the text set, so a name without one counts as supported. The user file-name table is not
// consulted.
bool CodeFactory::isSupportTextFormat(const std::string& extension, const std::string& filePath) const
{
    (void)filePath;
    std::lock_guard lock(mutex_);
    return allSupportTextExtensions_.contains(extension) || customExtensions_.contains(extension)
           || builtInExtensionTable().contains(extension);
}

// Returned by copy under the lock, so callers never see the set while it changes.
std::set<std::string> CodeFactory::allSupportTextExtensions() const
{
    std::lock_guard lock(mutex_);
    return allSupportTextExtensions_;
}

std::map<std::string, CodeConfigItem> CodeFactory::customExtensions() const
{
    std::lock_guard lock(mutex_);
    return customExtensions_;
}
