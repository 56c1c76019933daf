#include "Compression.h"

#include <bzlib.h>
#include <zlib.h>

namespace Compression {

namespace {

// One whole-buffer deflate; the window bits choose the wrapper (negative:
// none, as zip entries store it; 16 more: gzip, with an optional stored name).
std::string deflateWhole(const std::string& bytes, int windowBits, const std::string& storedName)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    gz_header header {};
    std::string name = storedName;
    if (!name.empty()) {
        header.name = reinterpret_cast<Bytef*>(name.data());
        deflateSetHeader(&stream, &header);
    }
    std::string out(deflateBound(&stream, bytes.size()) + name.size() + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string gzip(const std::string& bytes, const std::string& storedName)
{
    return deflateWhole(bytes, MAX_WBITS + 16, storedName);
}

std::string rawDeflate(const std::string& bytes)
{
    return deflateWhole(bytes, -MAX_WBITS, "");
}

std::string bzip2(const std::string& bytes)
{
    // bzip2's own bound: 1% more than the input plus 600 bytes.
    std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
    auto length = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                             9, 0, 30);
    out.resize(length);
    return out;
}

} // namespace Compression
