// The HTML scanner's completion data: attribute values to suggest per
// element, and which tags the editor closes how.

#include "syntax/HtmlFormatParser.h"

namespace {

using Values = std::vector<std::string>;

// Value lists shared by several elements in the table below.
const Values kAlign = {"left", "right", "center", "justify"};
const Values kCellAlign = {"left", "center", "right", "justify", "char"};
const Values kValign = {"top", "middle", "bottom", "baseline"};
// Alignments for embedded objects, used by applet, img and object.
const Values kObjectAlign = {"left",   "right",    "top",      "texttop", "middle",
                             "absmiddle", "baseline", "bottom", "absbottom"};
const Values kCaptionAlign = {"top", "bottom", "left", "right"};
const Values kTarget = {"_blank", "_parent", "_self", "_top"};
const Values kShape = {"rect", "circle", "poly", "default"};
const Values kDir = {"ltr", "rtl"};
const Values kScrolling = {"yes", "no", "auto"};
// Used for rel and rev on both link and a. "shortcut icon" is a single value containing a space.
const Values kLinkTypes = {"alternate", "stylesheet", "start",      "next",     "prev",     "contents",
                           "index",     "glossary",   "copyright",  "chapter",  "section",  "subsection",
                           "appendix",  "help",       "bookmark",   "author",   "icon",     "shortcut icon"};
const Values kMedia = {"screen", "tty", "tv", "projection", "handheld", "print", "braille", "aural", "all"};

// The attribute's own name is its only value ("readonly").
std::pair<const std::string, Values> flag(const std::string& name)
{
    // The key is the attribute, and its list holds one item: the same name.
    return {name, {name}};
}

// The keys must be lower case, because searchText lower-cases the element and attribute names
// before lookup. Values keep their case (for example, "Javascript" or "UTF-8") and are matched
// ignoring case.
SuggestTable makeTable()
{
    // Cell alignment is shared by the row and column group elements; td and th add nowrap and
    // scope.
    const std::map<std::string, Values> cell = {{"align", kCellAlign}, {"valign", kValign}};
    const std::map<std::string, Values> headerCell = {
        {"align", kCellAlign}, {"valign", kValign}, flag("nowrap"), {"scope", {"row", "col", "rowgroup", "colgroup"}}};
    SuggestTable table = {
        {"form",
         {{"method", {"get", "post"}},
          {"enctype", {"application/x-www-form-urlencoded", "multipart/form-data", "text/plain"}},
          {"target", kTarget}}},
        {"input",
         {{"type", {"button", "checkbox", "file", "hidden", "image", "password", "radio", "reset", "submit", "text"}},
          flag("readonly"),
          flag("disabled"),
          flag("checked"),
          {"align", {"left", "right", "top", "bottom", "middle"}}}},
        // The VBScript type is the one isJavascript recognises.
        {"script",
         {{"type",
           {"text/javascript", "application/javascript", "text/vbscript", "text/ecmascript", "application/ecmascript"}},
          {"language", {"Javascript", "VBScript"}},
          flag("defer")}},
        {"link", {{"rel", kLinkTypes}, {"rev", kLinkTypes}, {"media", kMedia}, {"type", {"text/css"}}}},
        {"style", {{"media", kMedia}, {"type", {"text/css"}}}},
        {"meta",
         {{"charset", {"UTF-8", "ISO-8859-1", "GB2312", "Big5"}},
          {"http-equiv",
           {"content-type", "content-language", "content-style-type", "content-script-type", "expires", "refresh",
            "set-cookie", "pragma", "cache-control", "window-target"}},
          {"name", {"author", "description", "keywords", "generator", "robots", "copyright", "revised"}}}},
        {"iframe",
         {{"align", {"left", "right", "top", "middle", "bottom"}},
          {"frameborder", {"1", "0"}},
          {"scrolling", kScrolling}}},
        {"frame", {{"frameborder", {"1", "0"}}, {"scrolling", kScrolling}, flag("noresize")}},
        {"table",
         {{"align", {"left", "center", "right"}},
          {"frame", {"void", "above", "below", "hsides", "lhs", "rhs", "vsides", "box", "border"}},
          {"rules", {"none", "groups", "rows", "cols", "all"}}}},
        {"tbody", cell},
        {"thead", cell},
        {"tfoot", cell},
        {"tr", cell},
        {"td", headerCell},
        {"th", headerCell},
        {"a", {{"target", kTarget}, {"shape", kShape}, {"rel", kLinkTypes}, {"rev", kLinkTypes}}},
        {"applet", {{"align", kObjectAlign}}},
        {"area", {{"shape", kShape}, {"target", kTarget}, flag("nohref")}},
        {"base", {{"target", kTarget}}},
        {"bdo", {{"dir", kDir}}},
        {"title", {{"dir", kDir}}},
        {"button", {{"type", {"button", "submit", "reset"}}, flag("disabled")}},
        {"caption", {{"align", kCaptionAlign}}},
        {"col", cell},
        {"colgroup", cell},
        {"div", {{"align", kAlign}}},
        {"p", {{"align", kAlign}}},
        {"h1", {{"align", kAlign}}},
        {"h2", {{"align", kAlign}}},
        {"h3", {{"align", kAlign}}},
        {"h4", {{"align", kAlign}}},
        {"h5", {{"align", kAlign}}},
        {"h6", {{"align", kAlign}}},
        {"hr", {{"align", {"left", "center", "right"}}, flag("noshade")}},
        {"img", {{"align", kObjectAlign}, flag("ismap")}},
        {"legend", {{"align", kCaptionAlign}}},
        // List items take both the ordered and the unordered list's markers.
        {"li", {{"type", {"A", "a", "I", "i", "1", "disc", "square", "circle"}}}},
        {"ol", {{"type", {"1", "a", "A", "i", "I"}}}},
        {"ul", {{"type", {"disc", "square", "circle"}}}},
        {"object", {{"align", kObjectAlign}, flag("declare")}},
        {"option", {flag("selected"), flag("disabled")}},
        {"select", {flag("multiple"), flag("disabled")}},
        {"textarea", {flag("readonly"), flag("disabled")}},
        {"param", {{"valuetype", {"data", "ref", "object"}}}},
        // A quotation's source is a link: nothing to offer but the scheme.
        {"q", {{"cite", {"http://", "https://"}}}},
        {"html", {{"xmlns", {"http://www.w3.org/1999/xhtml"}}, {"dir", kDir}}},
    };
    // Built only through elementWithAttributeValue, which keeps a single copy.
    return table;
}

} // namespace

const SuggestTable& HtmlFormatParser::elementWithAttributeValue() const
{
    // Built on the first call and shared by every scanner of this class.
    static const SuggestTable table = makeTable();
    return table;
}

std::vector<std::string> HtmlFormatParser::greaterCharNoAction() const
{
    // Tag names, compared in lower case, for which a typed ">" inserts nothing.
    return {"doctype", "!doctype"};
}

std::map<std::string, int> HtmlFormatParser::greaterCharNoContent() const
{
    // Tags whose typed ">" becomes "/>". closeTypedTag reads only the keys, not the numbers.
    return {{"br", 0}, {"hr", 0}, {"img", 1}, {"input", 1}, {"meta", 1}};
}
