// The factory's fixed data: built-in rows, text extensions and the names
// offered for new text files.

#include "syntax/CodeFactory.h"

namespace {

// One row stands for several keys; each key becomes its own table entry with the same class and
// syntax file.
struct BuiltInRow {
    // Lower-case extensions in the extension rows, whole file names in the file-name rows.
    std::initializer_list<const char*> keys;
    const char* cls;
    // An empty name gives a row without a syntax file, for which the factory makes no cache key
    // and caches nothing.
    const char* stxFile;
};

// Scanner classes this library does not have yet are made as
// CommonFormatParser over the row's file (see the maker table).
const BuiltInRow kExtensionRows[] = {
    {{"js"}, "JSFormatParser", "js.stx"},
    {{"json"}, "JsonFormatParser", "js.stx"},
    {{"html", "htm", "rhtml"}, "HtmlFormatParser", "html5.stx"},
    {{"htc"}, "HtcFormatParser", "html5.stx"},
    {{"shtml", "shtm", "stm"}, "ShtmlFormatParser", "shtml.stx"},
    {{"css", "scss"}, "CssFormatParser", "css3.stx"},
    {{"cs"}, "CsFormatParser", "cs.stx"},
    {{"aspx", "ascx", "master", "asp"}, "AspxHtmlFormatParser", "html5.stx"},
    {{"aspcore"}, "AspFormatParser", "asp.stx"},
    {{"php"}, "PhpHtmlFormatParser", "html5.stx"},
    {{"phpcore"}, "PhpFormatParser", "php.stx"},
    {{"java"}, "JavaFormatParser", "java.stx"},
    {{"jsp"}, "JspHtmlFormatParser", "html5.stx"},
    {{"jspcore"}, "JspFormatParser", "jsp.stx"},
    {{"cpp", "hpp", "c", "cc", "cxx", "hxx", "h"}, "CppFormatParser", "cpp.stx"},
    {{"mm", "m"}, "ObjcFormatParser", "objc.stx"},
    {{"asm", "s"}, "AsmFormatParser", "masm.stx"},
    {{"sql"}, "SqlFormatParser", "sql.stx"},
    {{"vb"}, "VbNetFormatParser", "vbnet.stx"},
    {{"vbs", "bas", "vbp", "frm", "vsh"}, "VbsFormatParser", "vbscript.stx"},
    {{"ashx"}, "AshxFormatParser", ""},
    {{"asax"}, "AsaxFormatParser", ""},
    {{"pl", "pm"}, "PerlFormatParser", "perl.stx"},
    {{"py"}, "PythonFormatParser", "python3.stx"},
    {{"rb"}, "RubyFormatParser", "ruby.stx"},
    {{"erl"}, "ErlangFormatParser", "erlang.stx"},
    {{"xsl", "xslt"}, "XslFormatParser", "xsl.stx"},
    {{"xml", "xib"}, "XmlFormatParser", "xml.stx"},
    {{"stx"}, "CommonFormatParser", "stx.stx"},
    {{"groovy", "gradle"}, "CommonFormatParser", "groovy.stx"},
    {{"scala"}, "CommonFormatParser", "scala.stx"},
    {{"hs"}, "CommonFormatParser", "haskell.stx"},
    {{"pas"}, "CommonFormatParser", "pascal.stx"},
    {{"sh", "command"}, "CommonFormatParser", "shell.stx"},
};

// Matched on the exact file name, case kept, before any extension lookup.
const BuiltInRow kFileNameRows[] = {
    {{"redis.conf"}, "CommonFormatParser", "redis.conf.stx"},
    {{".htaccess"}, "CommonFormatParser", "htaccess.stx"},
};

// N is deduced from the array passed in. Because emplace keeps the first entry for a key, an
// earlier row would win if two rows listed the same key.
template <size_t N>
std::map<std::string, CodeConfigItem> tableOf(const BuiltInRow (&rows)[N], int64_t configType)
{
    std::map<std::string, CodeConfigItem> table;
    for (const BuiltInRow& row : rows)
        for (const char* key : row.keys)
            table.emplace(key, CodeConfigItem::instanceWithStxFile(row.cls, row.stxFile, configType));
    return table;
}

} // namespace

// Built on first call and then kept. kBuiltInFileName gives these rows the "FileOnlyLocal-" cache
// prefix, which user reloads never drop.
const std::map<std::string, CodeConfigItem>& CodeFactory::builtInFileNameTable()
{
    static const std::map<std::string, CodeConfigItem> table =
        tableOf(kFileNameRows, CodeConfigItem::kBuiltInFileName);
    return table;
}

// kBuiltInExtension falls to the "Default-" cache prefix.
const std::map<std::string, CodeConfigItem>& CodeFactory::builtInExtensionTable()
{
    static const std::map<std::string, CodeConfigItem> table =
        tableOf(kExtensionRows, CodeConfigItem::kBuiltInExtension);
    return table;
}

// A fresh set per call; the factory copies it once when constructed. It is not the extension
// table: "md" and "yaml" count as text with no row, while "stm" and "vbs" have rows but are not
// here, which isSupportTextFormat covers by also checking the tables.
std::set<std::string> CodeFactory::textExtension()
{
    return {"txt",     "html",      "htm",   "shtml",  "shtm",  "htc",   "mht",        "xhtml",  "css",
            "scss",    "asp",       "aspx",  "ascx",   "cs",    "vb",    "xml",        "xib",    "js",
            "json",    "php",       "c",     "cc",     "cxx",   "h",     "hx",         "m",      "mm",
            "markdown", "md",       "cpp",   "erl",    "erb",   "strings", "properties", "rtf",  "sql",
            "config",  "py",        "java",  "jsp",    "project", "classpath", "build", "csproj", "sln",
            "resx",    "xslt",      "xsl",   "lrc",    "pch",   "tiff",  "sh",         "in",     "m4",
            "am",      "log",       "lua",   "ini",    "asm",   "rb",    "rhtml",      "pl",     "asax",
            "asmx",    "ashx",      "pm",    "hpp",    "hxx",   "s",     "v",          "inc",    "url",
            "yaml",    "yml",       "cfg",   "stx",    "conf",  "groovy", "scala",     "gradle", "pas",
            "hs",      "tcl",       "command", ""};
}

// Each of these 26 names except "txt" has a built-in extension row; "txt" falls to the plain-text
// scanner.
std::vector<std::string> CodeFactory::createTextFileFormat()
{
    return {"txt", "html", "shtml", "css", "xml", "php", "js", "json", "aspx", "asp", "cs", "java", "jsp",
            "c",   "cpp",  "h",     "sql", "m",   "mm",  "asm", "pl",  "py",   "rb",  "xsl", "vbs",  "vb"};
}
