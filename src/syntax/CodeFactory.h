#pragma once
// Turns a file-name extension, or a whole file name, into a ready syntax
// scanner that carries the parsed syntax definition of its language.
//
// Tables, first hit wins: the user's file-name table, the built-in
// file-name table ("redis.conf", ".htaccess", exact case), the user's
// extension table, the built-in extension table (lower-case keys). A name no
// table holds, and any file over 2 MiB, gets the plain-text scanner. Parsed
// definitions are cached per syntax file so each is read once and shared by
// the scanners made from it.
//
// All state sits behind one mutex: scanners may be made from any thread
// while another reloads the user tables.

#include "platform/Bundle.h"
#include "syntax/CodeConfigItem.h"
#include "syntax/StxParser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CodeFormatParser;

class CodeFactory {
public:
    // Makes a scanner of one class over a parsed definition.
    using Maker = std::function<std::unique_ptr<CodeFormatParser>(std::shared_ptr<const StxParser>)>;

    // Files larger than this always get the plain-text scanner.
    static constexpr uint64_t kMaxColouredFileSize = 0x200000;

    // The factory the program shares: built-in files from Basic.bundle.
    static CodeFactory& singleInstance();
    // A factory whose built-in syntax files are the bundle's resources; the
    // bundle must outlive it. Both user tables are loaded at once.
    explicit CodeFactory(const platform::Bundle& resources);
    ~CodeFactory();
    CodeFactory(const CodeFactory&) = delete;
    CodeFactory& operator=(const CodeFactory&) = delete;

    // The scanner for an extension, as for a file "Untitle.<extension>" of
    // any size (no file is looked at).
    std::unique_ptr<CodeFormatParser> codeFormatParserWithExtension(std::string_view extension);
    // The scanner for the path's extension (the path is not used further).
    std::unique_ptr<CodeFormatParser> codeFormatParser(std::string_view path);
    // The main entry: extension, the inner extension of an "erb" file (the
    // page's language; "html" when absent or empty), and the file's path.
    // Never null.
    std::unique_ptr<CodeFormatParser> codeFormatParserWithExtension(std::string_view extension,
                                                                    std::optional<std::string_view> inExtension,
                                                                    const std::string& filePath);

    // The row for a lower-case key or a whole file name, by the look-up order.
    std::optional<CodeConfigItem> getConfigItem(const std::string& key, const std::string& fileName) const;
    // Makes the scanner of class cls over the row's definition (cached) and
    // labels it with key, contained language and path.
    std::unique_ptr<CodeFormatParser> getFormatParser(const std::string& key, const std::string& cls,
                                                      const std::string& containsLanguageType,
                                                      const std::string& filePath,
                                                      const std::optional<CodeConfigItem>& configItem);

    // A row's cache key: "Default-", "Extension-", "FileOnly-" or
    // "FileOnlyLocal-" by configType, then the syntax file name; nothing for
    // no row or a row without a syntax file.
    static std::optional<std::string> getStxParserFlag(const std::optional<CodeConfigItem>& configItem);
    // Cache reads and writes; a missing key reads nothing and writes nothing.
    std::shared_ptr<const StxParser> getStxParser(const std::optional<std::string>& key) const;
    void saveStxParser(const std::optional<std::string>& key, std::shared_ptr<const StxParser> parser);
    void removeAllCodeFormatContainer();
    void enterBackgroundEvent() { removeAllCodeFormatContainer(); }

    // Rebuild the user tables from the user settings; that table's cached
    // files are read again when next needed.
    void loadCustomExtensionsSyntax();
    void loadCustomOnlyForFileSyntax();

    // The extension, unchanged, is a key of the text-extension, user or
    // built-in extension table. The path is not used.
    bool isSupportTextFormat(const std::string& extension, const std::string& filePath) const;
    std::set<std::string> allSupportTextExtensions() const;
    std::map<std::string, CodeConfigItem> customExtensions() const;
    // The extensions of text files (the empty one for files without).
    static std::set<std::string> textExtension();
    // The 26 names offered for new text files, in order.
    static std::vector<std::string> createTextFileFormat();

    // The built-in tables: whole file name to row, lower-case extension to row.
    static const std::map<std::string, CodeConfigItem>& builtInFileNameTable();
    static const std::map<std::string, CodeConfigItem>& builtInExtensionTable();

private:
    void loadUserTable(bool isOnlyFile);
    // The main entry's look-up, without measuring the file.
    std::unique_ptr<CodeFormatParser> parserForName(std::string_view extension,
                                                    std::optional<std::string_view> inExtension,
                                                    const std::string& filePath);
    std::shared_ptr<const StxParser> stxParserForConfigItem(const std::optional<CodeConfigItem>& configItem);

    const platform::Bundle& resources_;
    mutable std::mutex mutex_;
    std::map<std::string, CodeConfigItem> customExtensions_;
    std::map<std::string, CodeConfigItem> customFileNames_;
    std::set<std::string> allSupportTextExtensions_;
    std::map<std::string, std::shared_ptr<const StxParser>> codeFormatContainer_;
};
