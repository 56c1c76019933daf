/*
 * Walks a tar archive by reading blocks at explicit offsets. next() reads one 512-byte header at
 * position_ and moves position_ past that header's padded data. GNU long-name, long-link and pax
 * records are held in longName_, longLink_ and pax_ until the next real member is built by
 * makeMember(), and are then cleared. readAt() keeps one read-ahead window, so repeated header
 * reads seldom reach the file. open() must succeed before any read.
 */
#include "Archive/TarReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Requests shorter than this refill the window when they miss it. Longer requests go straight to
// the file and leave the window as it is.
constexpr size_t ReadAhead = 64 * 1024;
// The seconds a count of nanoseconds holds: some 292 years either side of
// 1970. A header time beyond them is no date.
constexpr int64_t MaxMtimeSeconds = INT64_MAX / 1000000000 - 1;

// Rounds up to whole tar blocks: with 512-byte blocks, 1000 becomes 1024 and 0 stays 0. Callers
// pass sizes already bounded by the file size.
uint64_t paddedSize(uint64_t size)
{
    return (size + TarHeader::BlockSize - 1) / TarHeader::BlockSize * TarHeader::BlockSize;
}

// The bytes up to the first NUL: long names end with one.
std::string untilNul(const std::string& bytes)
{
    // When there is no NUL, find gives npos and substr keeps the whole string.
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

TarReader::~TarReader()
{
    // fd_ can be open even when open() returned false (failed fstat or not a regular file), so it
    // is closed here in every case.
    if (fd_ >= 0)
        ::close(fd_);
}

bool TarReader::open(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Only regular files pass: the walk needs a fixed size and positional reads.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    fileSize_ = static_cast<uint64_t>(st.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

TarReader::Action TarReader::actionFor(char typeflag)
{
    switch (typeflag) {
    case TarHeader::GnuLongName:
        return Action::LongName;
    case TarHeader::GnuLongLink:
        return Action::LongLink;
    case TarHeader::PaxHeader:
        return Action::Pax;
    case '3': // character device
    case '4': // block device
    case '6': // FIFO
    case TarHeader::PaxGlobalHeader:
        return Action::Skip;
    // Anything not listed becomes a member, for example '0' or '7'; kindFor then maps it to a
    // file.
    default:
        // Upper-case letters are vendor extensions (GNU volume labels,
        // multi-volume continuations, sparse maps): nothing to make of them.
        return typeflag >= 'A' && typeflag <= 'Z' ? Action::Skip : Action::Member;
    }
}

TarMember::Kind TarReader::kindFor(const TarHeader& header)
{
    switch (header.typeflag()) {
    case TarHeader::HardLink:
        return TarMember::Kind::HardLink;
    case TarHeader::SymbolicLink:
        return TarMember::Kind::SymbolicLink;
    case TarHeader::Directory:
        return TarMember::Kind::Folder;
    case TarHeader::OldRegular:
        // Old archives mark folders only by the trailing slash.
        return header.name().ends_with('/') ? TarMember::Kind::Folder : TarMember::Kind::File;
    // Covers regular files and unknown kinds that actionFor let through.
    default:
        return TarMember::Kind::File;
    }
}

TarReader::Status TarReader::next(TarMember& member)
{
    uint8_t block[TarHeader::BlockSize];
    // If the file runs out without an end marker, the loop exits and the walk reports End.
    while (position_ < fileSize_) {
        const auto got = readAt(position_, block, sizeof block);
        if (!got)
            return Status::Corrupt;
        // A short last block after a zero block is padding at the end of the file; before one, the
        // archive was cut off.
        if (*got < sizeof block)
            return sawZeroBlock_ ? Status::End : Status::Truncated;
        const TarHeader header(block);
        const uint64_t dataOffset = position_ + TarHeader::BlockSize;
        if (header.isZeroBlock()) {
            sawZeroBlock_ = true;
            position_ = dataOffset;
            continue;
        }
        // After a zero block, a block that is not a header is treated as trailing bytes, not as
        // damage.
        if (!header.hasValidChecksum())
            return sawZeroBlock_ ? Status::End : Status::Corrupt;
        auto size = header.size();
        if (!size)
            return Status::Corrupt;
        const Action action = actionFor(header.typeflag());
        // The pax size replaces the header's size field only for a real member. For example, a
        // field of 0 with a pax size of 5000 reserves 5000 data bytes.
        if (action == Action::Member && pax_ && pax_->size)
            size = pax_->size;
        // Comparing against the remaining bytes, rather than adding, keeps a huge size from
        // wrapping the sum.
        if (*size > fileSize_ - dataOffset)
            return Status::Truncated;
        // The next position is set before dispatch, so every continue below resumes at the next
        // header. For example, 1000 data bytes at offset 512 put the next header at 1536.
        position_ = dataOffset + paddedSize(*size);

        switch (action) {
        case Action::LongName:
        case Action::LongLink: {
            // Checked before readData allocates the bytes.
            if (*size > MaxLongName)
                return Status::Corrupt;
            auto data = readData(dataOffset, *size);
            if (!data)
                return Status::Truncated;
            (action == Action::LongName ? longName_ : longLink_) = untilNul(*data);
            // The name waits for the next member; a second long name before it replaces the first.
            continue;
        }
        case Action::Pax: {
            if (*size > MaxPaxHeader)
                return Status::Corrupt;
            const auto data = readData(dataOffset, *size);
            if (!data)
                return Status::Truncated;
            // A new pax header replaces any pending one rather than merging with it.
            pax_ = TarPaxHeader::parse(*data);
            if (!pax_ || (pax_->path && pax_->path->size() > MaxLongName) ||
                (pax_->linkpath && pax_->linkpath->size() > MaxLongName))
                return Status::Corrupt;
            continue;
        }
        // The data was already passed over; pending metadata stays for the following member.
        case Action::Skip:
            continue;
        case Action::Member:
            break;
        }
        // An old-style header without a name holds nothing.
        if (header.typeflag() == TarHeader::OldRegular && header.name().empty() && !longName_ &&
            !(pax_ && pax_->path)) {
            // Only the header block is passed over, whatever its size field says.
            position_ = dataOffset;
            continue;
        }
        member = makeMember(header, dataOffset, *size);
        // Metadata belongs to exactly this member; clearing it keeps it from reaching the next
        // one.
        longName_.reset();
        longLink_.reset();
        pax_.reset();
        return Status::Member;
    }
    return Status::End;
}

TarMember TarReader::makeMember(const TarHeader& header, uint64_t dataOffset, uint64_t size)
{
    TarMember member;
    member.kind = kindFor(header);
    member.dataOffset = dataOffset;
    member.size = size;
    member.mode = header.mode();

    // "hdrcharset=BINARY" makes pax names raw bytes rather than UTF-8.
    const bool paxUtf8 = pax_ && !pax_->binaryNames;
    // Sources are tried in order: pax path, then GNU long name, then ustar prefix and name. For
    // example, prefix "a/b" with name "c" gives "a/b/c".
    if (pax_ && pax_->path) {
        member.name = *pax_->path;
        member.isUtf8Name = paxUtf8;
    } else if (longName_) {
        member.name = *longName_;
    } else {
        const std::string prefix = header.prefix();
        member.name = prefix.empty() ? header.name() : prefix + "/" + header.name();
    }
    if (pax_ && pax_->linkpath) {
        member.linkName = *pax_->linkpath;
        member.isUtf8LinkName = paxUtf8;
    } else {
        member.linkName = longLink_ ? *longLink_ : header.linkname();
    }

    // A pax time, even a zero one, overrides the header's time; zero means no date.
    if (pax_ && pax_->mtime) {
        if (pax_->mtime->count() != 0)
            member.mtime = *pax_->mtime;
    } else if (const auto seconds = header.mtime();
               seconds && *seconds != 0 && *seconds >= -MaxMtimeSeconds && *seconds <= MaxMtimeSeconds) {
        // The range check keeps the seconds within what a nanosecond count can hold.
        member.mtime = std::chrono::seconds(*seconds);
    }
    return member;
}

std::optional<std::string> TarReader::readData(uint64_t offset, uint64_t size)
{
    // Callers limit the size to MaxLongName or MaxPaxHeader before this allocation.
    std::string data(size, '\0');
    const auto got = readAt(offset, reinterpret_cast<uint8_t*>(data.data()), data.size());
    // A short read means the file ended early; next() reports that as Truncated.
    if (!got || *got != size)
        return std::nullopt;
    return data;
}

std::optional<TarHeader> TarReader::headerAt(uint64_t offset)
{
    uint8_t block[TarHeader::BlockSize];
    const auto got = readAt(offset, block, sizeof block);
    if (!got || *got != sizeof block)
        return std::nullopt;
    // Unlike next(), this checks neither the checksum nor whether the block is zero.
    return TarHeader(block);
}

std::optional<size_t> TarReader::readAt(uint64_t offset, uint8_t* buffer, size_t length)
{
    const bool buffered = offset >= bufferOffset_ && offset - bufferOffset_ < buffer_.size();
    // The request misses the window and is small, so the window is refilled from this offset.
    if (!buffered && length < ReadAhead) {
        buffer_.resize(ReadAhead);
        size_t filled = 0;
        while (filled < buffer_.size()) {
            const ssize_t n = ::pread(fd_, buffer_.data() + filled, buffer_.size() - filled,
                                      static_cast<off_t>(offset + filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // An emptied window cannot hand back bytes from a failed fill.
                buffer_.clear();
                return std::nullopt;
            }
            if (n == 0)
                break;
            filled += static_cast<size_t>(n);
        }
        // At the end of the file the window shrinks to what was read; it is empty when the offset
        // is at or past the end.
        buffer_.resize(filled);
        bufferOffset_ = offset;
    }
    size_t done = 0;
    // This is checked again because a large request may have skipped the refill. For example, with
    // a 65536-byte window at 0, 512 bytes at 65280 copy 256 bytes here and read the other 256
    // below.
    if (offset >= bufferOffset_ && offset - bufferOffset_ < buffer_.size()) {
        const size_t start = static_cast<size_t>(offset - bufferOffset_);
        done = std::min(length, buffer_.size() - start);
        std::memcpy(buffer, buffer_.data() + start, done);
    }
    // What the read-ahead does not hold comes straight from the file.
    while (done < length) {
        const ssize_t n = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        // End of file: the count returned is short.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}
