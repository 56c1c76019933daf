#pragma once
// One open handle of the unrar library on a rar archive (a volume set
// included): its headers one after the other, and each entry's data either
// skipped or decoded into a sink.
//
// The library never writes anything: an entry is decoded in test mode and
// its bytes arrive through the callback, which hands them to the sink; a
// sink that refuses them stops the decoding of that entry at once, so a full
// disk does not cost decoding the rest of a large entry. What
// the library asks during a call (may it go on, a password) goes to the
// reader's client, on the thread of that call, so several readers may work
// on the same archive at once, one thread each.
//
// The library's records are only declared here: its header needs a platform
// macro that only the engine's own sources define.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/DateTime.h"

struct RARHeaderDataEx;
struct RAROpenArchiveDataEx;

class RarReader {
public:
    using Date = DateTime;

    // The library's open modes.
    enum class OpenMode : unsigned {
        List = 0,              // headers only; continued parts of split entries are skipped
        Extract = 1,           // headers and data
        ListIncludingSplit = 2 // headers only, one per volume part of a split entry
    };

    // What the library asks while a call of the reader runs.
    class Client {
    public:
        virtual ~Client() = default;
        // True makes the library give up the call in progress.
        virtual bool shouldStop() = 0;
        // The archive needs a password (names or data are encrypted): the
        // password, or "" when there is none to give. The reader wipes the
        // copy once the library has it.
        virtual std::string passwordRequested() = 0;
    };

    // Takes the next piece of the entry being decoded; false when it could
    // not be kept, which stops the decoding of that entry.
    using Sink = std::function<bool(const void* data, size_t length)>;

    // A header's name as the archive holds it: the Unicode name as UTF-8, or
    // the raw 8-bit name when the library could not convert it.
    struct Name {
        std::string bytes;
        bool isUnicode = false;
    };

    // What a header's redirection makes.
    // A junction is a Windows folder link to an absolute path of that
    // system: nothing it points to exists here.
    enum class Redirect { None, SymbolicLink, Junction, Unsupported };

    // The library's answers to readHeader(): a header was read, or the end.
    static constexpr int Success = 0;
    static constexpr int EndOfArchive = 10;

    explicit RarReader(Client& client);
    ~RarReader();
    RarReader(const RarReader&) = delete;
    RarReader& operator=(const RarReader&) = delete;

    // False when the library refuses the archive (a wrong password for
    // encrypted names included). A later volume of a set whose first volume
    // is beside it opens the set from the first.
    [[nodiscard]] bool open(const std::string& path, OpenMode mode);
    // The library's answer to the last open().
    int openResult() const { return openResult_; }
    // The first volume of the set a volume's name belongs to
    // (x.part3.rar: x.part1.rar; x.r00: x.rar); nothing for other names.
    static std::optional<std::string> firstVolumePath(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The open archive's flags: its names are encrypted; it is solid.
    bool hasEncryptedHeaders() const;
    bool isSolid() const;

    // Reads the next header: Success, EndOfArchive or a library error.
    [[nodiscard]] int readHeader();
    // Passes over the current entry's data.
    [[nodiscard]] bool skip();
    // Decodes and checks the current entry, its bytes handed to the sink:
    // Success or a library error. After a refused piece the library is left
    // inside the entry's data: no later header can be read from this handle.
    [[nodiscard]] int test(const Sink& sink);
    // The target of a link that keeps it as its data, as rar 4 does: the
    // library's result, Success with the target. A link the library
    // refuses to make (its target climbs out) is passed over: the next
    // header can still be read.
    [[nodiscard]] int linkTarget(std::string& target);
    static bool isRefusedLink(int result);
    // Whether a result of test() failed only the entry (bad data, a wrong
    // password): the next header can still be read.
    static bool isEntryFailure(int result);
    // What a library result says of the password or the data.
    static bool isMissingPassword(int result);
    static bool isWrongPassword(int result);
    static bool isBadData(int result);
    // What an open() or readHeader() that failed says of the password, as
    // a cause to show ("the password is wrong"); "" when nothing. Headers
    // encrypted with a wrong key fail their checksums: rar 4 keeps nothing
    // else to tell a wrong password by.
    std::string passwordCause(int result) const;
    // The cause to show for any failed open(), readHeader() or test(): a
    // volume of the set that is not there, the password's, else what the
    // library says of the archive.
    std::string failureCause(int result) const;
    // The cause to show for a failed skip(): a volume of the set that is
    // not there, else damaged data.
    std::string skipFailureCause() const;
    // Whether the library wanted a volume of the set that is not there
    // since the last open(): nothing from that volume on can be read.
    bool lacksVolume() const { return !volumeCause_.empty(); }

    // The current header.
    const RARHeaderDataEx& header() const { return *header_; }
    Name name() const { return nameOf(*header_); }
    static Name nameOf(const RARHeaderDataEx& header);
    // A folder: not a link to one.
    bool isDirectory() const;
    bool isEncrypted() const;
    // The entry continues one of the previous volume, or goes on in the next.
    bool isSplitBefore() const;
    bool isSplitAfter() const;
    uint32_t crc() const;
    uint16_t flags() const;
    uint64_t packedSize() const;
    uint64_t unpackedSize() const;
    // The precise modification time when stored, else the DOS one;
    // nothing when the header stores no time.
    std::optional<Date> date() const;
    // The Unix mode when the archive was made on Unix; on other systems a
    // read-only entry's mode without write bits, else nothing.
    std::optional<uint32_t> mode() const;
    Redirect redirect() const;
    // What a symbolic link points to, with "/" as the only separator.
    std::string redirectTarget() const;

    // The library's callback, with the reader as user data.
    int handleCallback(unsigned message, long parameter1, long parameter2);

private:
    // The library could not open the volume at the path and asked for it.
    void noteUnopenedVolume(const std::string& path);

    Client& client_;
    void* handle_ = nullptr;
    std::unique_ptr<RARHeaderDataEx> header_;
    std::unique_ptr<RAROpenArchiveDataEx> flags_;
    std::string arcName_;
    int openResult_ = 0;
    std::vector<wchar_t> redirectBuffer_;
    // Where the callback hands the current entry's bytes.
    const Sink* sink_ = nullptr;
    // Why the volume the library asked for last could not be had; "" when
    // it asked for none since open().
    std::string volumeCause_;
};
