#include "base/find/FileTextWriter.h"

#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t BufferBytes = size_t{1} << 20;

} // namespace

FileTextWriter::FileTextWriter(std::filesystem::path target, WriteFunction write)
    : target_(std::move(target)), write_(std::move(write))
{
    if (!write_)
        write_ = [](int fd, const char* data, size_t length) { return platform::writeAll(fd, data, length); };
    buffer_.reserve(BufferBytes + 2 * U8_MAX_LENGTH);
}

FileTextWriter::~FileTextWriter()
{
    if (!committed_)
        discard();
}

void FileTextWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool FileTextWriter::fail(const std::string& what, int number)
{
    if (!error_)
        error_ = FindTextError::make(FindTextError::FileUnwritable,
                                     what + " " + target_.string() + ": " + std::strerror(number));
    discard();
    return false;
}

bool FileTextWriter::open()
{
    if (error_)
        return false;
    if (fd_ >= 0)
        return true;
    temporary_ = (target_.parent_path() / ".coffer-replace-XXXXXX").string();
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) {
        const int number = errno;
        temporary_.clear();
        return fail("cannot write the new text of", number);
    }
    return true;
}

bool FileTextWriter::flush()
{
    if (!open())
        return false;
    errno = 0;
    if (!write_(fd_, buffer_.data(), buffer_.size()))
        return fail("cannot write the new text of", errno ? errno : EIO);
    buffer_.clear();
    return true;
}

bool FileTextWriter::append(std::string_view bytes)
{
    if (error_)
        return false;
    if (buffer_.size() + bytes.size() <= BufferBytes) {
        buffer_.append(bytes);
        return true;
    }
    if (!flush())
        return false;
    if (bytes.size() <= BufferBytes) {
        buffer_.append(bytes);
        return true;
    }
    errno = 0;
    if (!write_(fd_, bytes.data(), bytes.size()))
        return fail("cannot write the new text of", errno ? errno : EIO);
    return true;
}

bool FileTextWriter::append(std::u16string_view text)
{
    if (error_)
        return false;
    for (size_t i = 0; i < text.size();) {
        if (buffer_.size() >= BufferBytes && !flush())
            return false;
        // The buffer is reserved for one code point past its size.
        while (i < text.size() && buffer_.size() < BufferBytes) {
            const char16_t unit = text[i];
            if (unit < 0x80) {
                buffer_.push_back(static_cast<char>(unit));
                ++i;
                continue;
            }
            UChar32 c;
            U16_NEXT(text.data(), i, text.size(), c);
            if (U_IS_SURROGATE(c))
                c = 0xFFFD;
            char bytes[U8_MAX_LENGTH];
            int32_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, c);
            buffer_.append(bytes, static_cast<size_t>(length));
        }
    }
    return true;
}

bool FileTextWriter::commit()
{
    if (!flush())
        return false;
    struct stat info {};
    if (::stat(target_.c_str(), &info) != 0)
        return fail("cannot replace", errno);
    if (::fchmod(fd_, info.st_mode & 07777) != 0)
        return fail("cannot replace", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail("cannot write the new text of", errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail("cannot replace", errno);
    temporary_.clear();
    committed_ = true;
    return true;
}
