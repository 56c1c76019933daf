/*
 * Checks and percent-escapes URL strings and maps file extensions to content types and back.
 * isValidURL hands text to libcurl's URL parser, stringPercentEscape encodes text in a charset and
 * escapes each byte mustEscape flags, and isValidURLString and urlWithStringPercentEscape combine
 * the two. Both type tables are built once, on first call, from mimeRows, and emplace keeps the
 * first row of a repeated key, so row order decides each answer.
 */
#include "web/URLUtil.h"

#include "base/text/PercentCoding.h"
#include "base/text/StringEncoding.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace {

// One extension with its content type; keys are matched exactly, so "IVF" is found and "ivf" is
// not.
struct MimeRow {
    const char* extension;
    const char* mimeType;
};

// In this order: the first row of a repeated key wins. "svg" stays
// "text/xml" and "IVF" upper case, as the program has always answered.
constexpr MimeRow mimeRows[] = {
    {"tif", "image/tiff"}, {"001", "application/x-001"}, {"301", "application/x-301"},
    {"323", "text/h323"}, {"906", "application/x-906"}, {"907", "drawing/907"},
    {"a11", "application/x-a11"}, {"acp", "audio/x-mei-aac"}, {"ai", "application/postscript"},
    {"aif", "audio/aiff"}, {"aifc", "audio/aiff"}, {"aiff", "audio/aiff"},
    {"anv", "application/x-anv"}, {"asa", "text/asa"}, {"asf", "video/x-ms-asf"},
    {"asp", "text/asp"}, {"asx", "video/x-ms-asf"}, {"au", "audio/basic"}, {"avi", "video/avi"},
    {"awf", "application/vnd.adobe.workflow"}, {"biz", "text/xml"}, {"bmp", "application/x-bmp"},
    {"bot", "application/x-bot"}, {"c4t", "application/x-c4t"}, {"c90", "application/x-c90"},
    {"cal", "application/x-cals"}, {"cat", "application/vnd.ms-pki.seccat"},
    {"cdf", "application/x-netcdf"}, {"cdr", "application/x-cdr"}, {"cel", "application/x-cel"},
    {"cer", "application/x-x509-ca-cert"}, {"cg4", "application/x-g4"},
    {"cgm", "application/x-cgm"}, {"cit", "application/x-cit"}, {"class", "java/*"},
    {"cml", "text/xml"}, {"cmp", "application/x-cmp"}, {"cmx", "application/x-cmx"},
    {"cot", "application/x-cot"}, {"crl", "application/pkix-crl"},
    {"crt", "application/x-x509-ca-cert"}, {"csi", "application/x-csi"}, {"css", "text/css"},
    {"cut", "application/x-cut"}, {"dbf", "application/x-dbf"}, {"dbm", "application/x-dbm"},
    {"dbx", "application/x-dbx"}, {"dcd", "text/xml"}, {"dcx", "application/x-dcx"},
    {"der", "application/x-x509-ca-cert"}, {"dgn", "application/x-dgn"},
    {"dib", "application/x-dib"}, {"dll", "application/x-msdownload"},
    {"doc", "application/msword"}, {"dot", "application/msword"}, {"drw", "application/x-drw"},
    {"dtd", "text/xml"}, {"dwf", "Model/vnd.dwf"}, {"dwf", "application/x-dwf"},
    {"dwg", "application/x-dwg"}, {"dxb", "application/x-dxb"}, {"dxf", "application/x-dxf"},
    {"edn", "application/vnd.adobe.edn"}, {"emf", "application/x-emf"}, {"eml", "message/rfc822"},
    {"ent", "text/xml"}, {"epi", "application/x-epi"}, {"eps", "application/x-ps"},
    {"eps", "application/postscript"}, {"etd", "application/x-ebx"},
    {"exe", "application/x-msdownload"}, {"fax", "image/fax"}, {"fdf", "application/vnd.fdf"},
    {"fif", "application/fractals"}, {"fo", "text/xml"}, {"frm", "application/x-frm"},
    {"g4", "application/x-g4"}, {"gbr", "application/x-gbr"}, {"gif", "image/gif"},
    {"gl2", "application/x-gl2"}, {"gp4", "application/x-gp4"}, {"hgl", "application/x-hgl"},
    {"hmr", "application/x-hmr"}, {"hpg", "application/x-hpgl"}, {"hpl", "application/x-hpl"},
    {"hqx", "application/mac-binhex40"}, {"hrf", "application/x-hrf"}, {"hta", "application/hta"},
    {"htc", "text/x-component"}, {"htm", "text/html"}, {"html", "text/html"},
    {"htt", "text/webviewhtml"}, {"htx", "text/html"}, {"icb", "application/x-icb"},
    {"ico", "image/x-icon"}, {"ico", "application/x-ico"}, {"iff", "application/x-iff"},
    {"ig4", "application/x-g4"}, {"igs", "application/x-igs"}, {"iii", "application/x-iphone"},
    {"img", "application/x-img"}, {"ins", "application/x-internet-signup"},
    {"isp", "application/x-internet-signup"}, {"IVF", "video/x-ivf"}, {"java", "java/*"},
    {"jfif", "image/jpeg"}, {"jpe", "image/jpeg"}, {"jpe", "application/x-jpe"},
    {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"jpg", "application/x-jpg"},
    {"js", "application/x-javascript"}, {"jsp", "text/html"}, {"la1", "audio/x-liquid-file"},
    {"lar", "application/x-laplayer-reg"}, {"latex", "application/x-latex"},
    {"lavs", "audio/x-liquid-secure"}, {"lbm", "application/x-lbm"}, {"lmsff", "audio/x-la-lms"},
    {"ls", "application/x-javascript"}, {"ltr", "application/x-ltr"}, {"m1v", "video/x-mpeg"},
    {"m2v", "video/x-mpeg"}, {"m3u", "audio/mpegurl"}, {"m4e", "video/mpeg4"},
    {"mac", "application/x-mac"}, {"man", "application/x-troff-man"}, {"math", "text/xml"},
    {"mdb", "application/msaccess"}, {"mdb", "application/x-mdb"},
    {"mfp", "application/x-shockwave-flash"}, {"mht", "message/rfc822"},
    {"mhtml", "message/rfc822"}, {"mi", "application/x-mi"}, {"mid", "audio/mid"},
    {"midi", "audio/mid"}, {"mil", "application/x-mil"}, {"mml", "text/xml"},
    {"mnd", "audio/x-musicnet-download"}, {"mns", "audio/x-musicnet-stream"},
    {"mocha", "application/x-javascript"}, {"movie", "video/x-sgi-movie"}, {"mp1", "audio/mp1"},
    {"mp2", "audio/mp2"}, {"mp2v", "video/mpeg"}, {"mp3", "audio/mp3"}, {"mp4", "video/mpeg4"},
    {"mpa", "video/x-mpg"}, {"mpd", "application/vnd.ms-project"}, {"mpe", "video/x-mpeg"},
    {"mpeg", "video/mpg"}, {"mpg", "video/mpg"}, {"mpga", "audio/rn-mpeg"},
    {"mpp", "application/vnd.ms-project"}, {"mps", "video/x-mpeg"},
    {"mpt", "application/vnd.ms-project"}, {"mpv", "video/mpg"}, {"mpv2", "video/mpeg"},
    {"mpw", "application/vnd.ms-project"}, {"mpx", "application/vnd.ms-project"},
    {"mtx", "text/xml"}, {"mxp", "application/x-mmxp"}, {"net", "image/pnetvue"},
    {"nrf", "application/x-nrf"}, {"nws", "message/rfc822"}, {"odc", "text/x-ms-odc"},
    {"out", "application/x-out"}, {"p10", "application/pkcs10"}, {"p12", "application/x-pkcs12"},
    {"p7b", "application/x-pkcs7-certificates"}, {"p7c", "application/pkcs7-mime"},
    {"p7m", "application/pkcs7-mime"}, {"p7r", "application/x-pkcs7-certreqresp"},
    {"p7s", "application/pkcs7-signature"}, {"pc5", "application/x-pc5"},
    {"pci", "application/x-pci"}, {"pcl", "application/x-pcl"}, {"pcx", "application/x-pcx"},
    {"pdf", "application/pdf"}, {"pdf", "application/pdf"}, {"pdx", "application/vnd.adobe.pdx"},
    {"pfx", "application/x-pkcs12"}, {"pgl", "application/x-pgl"}, {"pic", "application/x-pic"},
    {"pko", "application/vnd.ms-pki.pko"}, {"pl", "application/x-perl"}, {"plg", "text/html"},
    {"pls", "audio/scpls"}, {"plt", "application/x-plt"}, {"png", "image/png"},
    {"png", "application/x-png"}, {"pot", "application/vnd.ms-powerpoint"},
    {"ppa", "application/vnd.ms-powerpoint"}, {"ppm", "application/x-ppm"},
    {"pps", "application/vnd.ms-powerpoint"}, {"ppt", "application/vnd.ms-powerpoint"},
    {"ppt", "application/x-ppt"}, {"pr", "application/x-pr"}, {"prf", "application/pics-rules"},
    {"prn", "application/x-prn"}, {"prt", "application/x-prt"}, {"ps", "application/x-ps"},
    {"ps", "application/postscript"}, {"ptn", "application/x-ptn"},
    {"pwz", "application/vnd.ms-powerpoint"}, {"r3t", "text/vnd.rn-realtext3d"},
    {"ra", "audio/vnd.rn-realaudio"}, {"ram", "audio/x-pn-realaudio"}, {"ras", "application/x-ras"},
    {"rat", "application/rat-file"}, {"rdf", "text/xml"}, {"rec", "application/vnd.rn-recording"},
    {"red", "application/x-red"}, {"rgb", "application/x-rgb"},
    {"rjs", "application/vnd.rn-realsystem-rjs"}, {"rjt", "application/vnd.rn-realsystem-rjt"},
    {"rlc", "application/x-rlc"}, {"rle", "application/x-rle"},
    {"rm", "application/vnd.rn-realmedia"}, {"rmf", "application/vnd.adobe.rmf"},
    {"rmi", "audio/mid"}, {"rmj", "application/vnd.rn-realsystem-rmj"},
    {"rmm", "audio/x-pn-realaudio"}, {"rmp", "application/vnd.rn-rn_music_package"},
    {"rms", "application/vnd.rn-realmedia-secure"}, {"rmvb", "application/vnd.rn-realmedia-vbr"},
    {"rmx", "application/vnd.rn-realsystem-rmx"}, {"rnx", "application/vnd.rn-realplayer"},
    {"rp", "image/vnd.rn-realpix"}, {"rpm", "audio/x-pn-realaudio-plugin"},
    {"rsml", "application/vnd.rn-rsml"}, {"rt", "text/vnd.rn-realtext"},
    {"rtf", "application/msword"}, {"rtf", "application/x-rtf"}, {"rv", "video/vnd.rn-realvideo"},
    {"sam", "application/x-sam"}, {"sat", "application/x-sat"}, {"sdp", "application/sdp"},
    {"sdw", "application/x-sdw"}, {"sit", "application/x-stuffit"}, {"slb", "application/x-slb"},
    {"sld", "application/x-sld"}, {"slk", "drawing/x-slk"}, {"smi", "application/smil"},
    {"smil", "application/smil"}, {"smk", "application/x-smk"}, {"snd", "audio/basic"},
    {"sol", "text/plain"}, {"sor", "text/plain"}, {"spc", "application/x-pkcs7-certificates"},
    {"spl", "application/futuresplash"}, {"spp", "text/xml"}, {"ssm", "application/streamingmedia"},
    {"sst", "application/vnd.ms-pki.certstore"}, {"stl", "application/vnd.ms-pki.stl"},
    {"stm", "text/html"}, {"sty", "application/x-sty"}, {"svg", "text/xml"},
    {"swf", "application/x-shockwave-flash"}, {"tdf", "application/x-tdf"},
    {"tg4", "application/x-tg4"}, {"tga", "application/x-tga"}, {"tif", "image/tiff"},
    {"tif", "application/x-tif"}, {"tiff", "image/tiff"}, {"tld", "text/xml"},
    {"top", "drawing/x-top"}, {"torrent", "application/x-bittorrent"}, {"tsd", "text/xml"},
    {"txt", "text/plain"}, {"uin", "application/x-icq"}, {"uls", "text/iuls"},
    {"vcf", "text/x-vcard"}, {"vda", "application/x-vda"}, {"vdx", "application/vnd.visio"},
    {"vml", "text/xml"}, {"vpg", "application/x-vpeg005"}, {"vsd", "application/vnd.visio"},
    {"vsd", "application/x-vsd"}, {"vss", "application/vnd.visio"},
    {"vst", "application/vnd.visio"}, {"vst", "application/x-vst"},
    {"vsw", "application/vnd.visio"}, {"vsx", "application/vnd.visio"},
    {"vtx", "application/vnd.visio"}, {"vxml", "text/xml"}, {"wav", "audio/wav"},
    {"wax", "audio/x-ms-wax"}, {"wb1", "application/x-wb1"}, {"wb2", "application/x-wb2"},
    {"wb3", "application/x-wb3"}, {"wbmp", "image/vnd.wap.wbmp"}, {"wiz", "application/msword"},
    {"wk3", "application/x-wk3"}, {"wk4", "application/x-wk4"}, {"wkq", "application/x-wkq"},
    {"wks", "application/x-wks"}, {"wm", "video/x-ms-wm"}, {"wma", "audio/x-ms-wma"},
    {"wmd", "application/x-ms-wmd"}, {"wmf", "application/x-wmf"}, {"wml", "text/vnd.wap.wml"},
    {"wmv", "video/x-ms-wmv"}, {"wmx", "video/x-ms-wmx"}, {"wmz", "application/x-ms-wmz"},
    {"wp6", "application/x-wp6"}, {"wpd", "application/x-wpd"}, {"wpg", "application/x-wpg"},
    {"wpl", "application/vnd.ms-wpl"}, {"wq1", "application/x-wq1"}, {"wr1", "application/x-wr1"},
    {"wri", "application/x-wri"}, {"wrk", "application/x-wrk"}, {"ws", "application/x-ws"},
    {"ws2", "application/x-ws"}, {"wsc", "text/scriptlet"}, {"wsdl", "text/xml"},
    {"wvx", "video/x-ms-wvx"}, {"xdp", "application/vnd.adobe.xdp"}, {"xdr", "text/xml"},
    {"xfd", "application/vnd.adobe.xfd"}, {"xfdf", "application/vnd.adobe.xfdf"},
    {"xhtml", "text/html"}, {"xls", "application/vnd.ms-excel"}, {"xls", "application/x-xls"},
    {"xlw", "application/x-xlw"}, {"xml", "text/xml"}, {"xpl", "audio/scpls"}, {"xq", "text/xml"},
    {"xql", "text/xml"}, {"xquery", "text/xml"}, {"xsd", "text/xml"}, {"xsl", "text/xml"},
    {"xslt", "text/xml"}, {"xwd", "application/x-xwd"}, {"x_b", "application/x-x_b"},
    {"sis", "application/vnd.symbian.install"}, {"sisx", "application/vnd.symbian.install"},
    {"x_t", "application/x-x_t"}, {"ipa", "application/vnd.iphone"},
    {"apk", "application/vnd.android.package-archive"}, {"xap", "application/x-silverlight-app"},
};

using Table = std::unordered_map<std::string, std::string>;

bool mustEscape(unsigned char byte)
{
    // Escaped: space and controls (0x20 and below), DEL and every byte above it, so both UTF-8
    // bytes of "é", plus the quote, "%", "<", ">", backslash, "^", backtick, braces and "|". Kept:
    // letters, digits and URL punctuation such as ":", "/", "?", "#", "&" and "=", so a whole URL
    // can be escaped without losing its parts.
    return byte <= 0x20 || byte >= 0x7F || std::strchr("\"%<>\\^`{|}", byte) != nullptr;
}

} // namespace

namespace URLUtil {

bool isValidURLString(std::string_view text)
{
    if (text.empty())
        return false;
    // Only the escaped form is parsed, so a space or a non-ASCII letter does not by itself make
    // the text invalid; text that cannot be encoded escapes to "" and is refused.
    return isValidURL(stringPercentEscape(text));
}

bool isValidURL(std::string_view url)
{
    if (url.empty())
        return false;
    // curl_url_cleanup frees the handle on every return, and curl_url() gives nullptr when it
    // cannot allocate one. The std::string copy below supplies the NUL terminator a string_view
    // lacks. With flags 0 libcurl also requires a scheme, so a relative reference such as
    // "img/a.png" is refused.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    // Without a handle nothing can be parsed, and the URL counts as invalid.
    if (!handle)
        return false;
    // Without CURLU_NON_SUPPORT_SCHEME the parse itself refuses a scheme
    // this libcurl cannot fetch.
    return curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK;
}

std::optional<std::string> urlWithStringPercentEscape(std::string_view text)
{
    // Text that already parses is returned as it is, because escaping it would escape its own
    // escapes again and turn "%20" into "%2520".
    if (isValidURL(text))
        return std::string(text);
    std::string escaped = stringPercentEscape(text);
    if (isValidURL(escaped))
        return escaped;
    return std::nullopt;
}

std::string encodeString(std::string_view text)
{
    // Gives the same bytes as stringPercentEscape in UTF-8; no URL parsing is done.
    return stringPercentEscape(text);
}

std::string stringPercentEscape(std::string_view text)
{
    // UTF-8 is the charset when none is named.
    return stringPercentEscape(text, StringEncoding::kUTF8StringEncoding);
}

std::string stringPercentEscape(std::string_view text, uint64_t encoding)
{
    // The text becomes the charset's bytes first, so the same text escapes differently per
    // charset; text the charset cannot hold yields an empty string.
    auto bytes = StringEncoding::encode(text, encoding);
    if (!bytes)
        return {};
    // Built once, on first use, from mustEscape; C++ runs this initialisation only once even when
    // several threads get here together.
    static const PercentCoding::ByteSet kept = [] {
        PercentCoding::ByteSet set {};
        // Each index is a byte value, marked as kept exactly when mustEscape does not flag it.
        for (size_t byte = 0; byte < set.size(); ++byte)
            set[byte] = !mustEscape(static_cast<unsigned char>(byte));
        return set;
    }();
    // Only kept bytes pass unchanged: "a b" becomes "a%20b" and "100%" becomes "100%25".
    return PercentCoding::encode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), kept);
}

const std::unordered_map<std::string, std::string>& extensionsWithContentType()
{
    // Built on first call and shared afterwards; the returned reference stays valid for the rest
    // of the run.
    static const Table table = [] {
        Table built;
        // Repeated extensions resolve to their first row: "jpg" gives "image/jpeg", not
        // "application/x-jpg", and "dwf" gives "Model/vnd.dwf"; "tif", listed first and again
        // later, stays "image/tiff".
        for (const MimeRow& row : mimeRows)
            built.emplace(row.extension, row.mimeType); // keeps the first
        return built;
    }();
    return table;
}

const std::unordered_map<std::string, std::string>& contentTypeWithExtensions()
{
    // Content type to extension. emplace again keeps the first row, so "image/jpeg" gives "jfif",
    // "audio/aiff" gives "aif" and "application/x-javascript" gives "js".
    static const Table table = [] {
        Table built;
        // Without the skip, "biz", the first "text/xml" row, would name the type.
        for (const MimeRow& row : mimeRows) {
            // Of the many XML dialects only "xml" names the type.
            if (std::strcmp(row.mimeType, "text/xml") == 0 && std::strcmp(row.extension, "xml") != 0)
                continue;
            built.emplace(row.mimeType, row.extension);
        }
        return built;
    }();
    return table;
}

} // namespace URLUtil
