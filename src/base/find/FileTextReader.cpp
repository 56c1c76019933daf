#include "base/find/FileTextReader.h"

#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// UTF-16 units the bytes decode to: one per sequence, two for a four-byte
// one. Ill-formed bytes are counted as ICU's substitutions would be, near
// enough for a limit.
size_t utf16Units(std::string_view bytes)
{
    size_t units = 0;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return units;
}

} // namespace

FileTextReader::FileTextReader(const FileInFolder& file, size_t pieceBytes, size_t maxLineUnits)
    : path_(file.path), pieceBytes_(pieceBytes), maxLineUnits_(maxLineUnits)
{
    fd_ = file.openToRead(info_, error_);
    if (error_)
        ended_ = true;
}

bool FileTextReader::fail(FindTextError::Code code, const std::string& what, const std::string& reason)
{
    if (!error_)
        error_ = FindTextError::make(code, what + " " + path_.string() + ": " + reason);
    ended_ = true;
    return false;
}

bool FileTextReader::read(std::string& bytes, size_t length)
{
    bytes.resize(length);
    errno = 0;
    const std::optional<size_t> got = platform::readAllAt(fd_.get(), bytes.data(), length, offset_);
    if (!got)
        return fail(FindTextError::FileUnreadable, "cannot read", std::strerror(errno));
    bytes.resize(*got);
    return true;
}

std::optional<uint64_t> FileTextReader::endOfLongLine(std::string_view start)
{
    size_t units = utf16Units(start);
    uint64_t at = offset_ + start.size();
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        fail(FindTextError::FileUnreadable, "cannot read", std::strerror(errno));
        return std::nullopt;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    std::string scratch;
    while (at < size) {
        // A hole reads as NULs, one unit each and no newline: it is counted
        // without being read.
        const off_t data = ::lseek(fd_.get(), static_cast<off_t>(at), SEEK_DATA);
        const uint64_t holeEnd = data < 0 ? (errno == ENXIO ? size : at) : static_cast<uint64_t>(data);
        if (holeEnd > at) {
            units += static_cast<size_t>(holeEnd - at);
            at = holeEnd;
        } else {
            scratch.resize(pieceBytes_);
            errno = 0;
            const std::optional<size_t> got = platform::readAllAt(fd_.get(), scratch.data(), scratch.size(), at);
            if (!got) {
                fail(FindTextError::FileUnreadable, "cannot read", std::strerror(errno));
                return std::nullopt;
            }
            if (*got == 0)
                break;
            const std::string_view seen(scratch.data(), *got);
            const size_t newline = seen.find('\n');
            units += utf16Units(seen.substr(0, newline));
            if (newline != std::string_view::npos && units <= maxLineUnits_)
                return at + newline + 1;
            at += *got;
        }
        if (units > maxLineUnits_) {
            fail(FindTextError::TextTooLong, "cannot search",
                 "a line is longer than " + std::to_string(maxLineUnits_) + " characters");
            return std::nullopt;
        }
    }
    return at;
}

bool FileTextReader::next(std::string& bytes)
{
    if (ended_)
        return false;
    if (!read(bytes, pieceBytes_))
        return false;
    if (bytes.size() < pieceBytes_) {
        // The rest of the file: no line in it is longer than a piece.
        ended_ = true;
        offset_ += bytes.size();
        return !bytes.empty();
    }
    const size_t newline = bytes.rfind('\n');
    if (newline != std::string::npos) {
        bytes.resize(newline + 1);
        offset_ += bytes.size();
        return true;
    }
    // One line fills the piece: it is measured before it is held whole.
    const std::optional<uint64_t> end = endOfLongLine(bytes);
    if (!end)
        return false;
    if (!read(bytes, static_cast<size_t>(*end - offset_)))
        return false;
    offset_ += bytes.size();
    return true;
}
