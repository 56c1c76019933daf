#pragma once
// Writes a new zip archive, one entry at a time: open, open a new entry,
// write its data, close the entry, and close the archive (which writes the
// central directory). Entries are stored or deflated; with a password an
// entry becomes WinZip-AES (AE-1, AES-256). Zip64 records appear only where
// a value overflows.
//
// The sizes of an entry are patched into its local header when it closes,
// so the archive must be a regular file. The local header can only hold
// 64-bit sizes when it was given room for them: the caller tells the size to
// come (sizeHint), and an entry that outgrows a header without room fails.
//
// The first failure of the file sticks and every later call answers it;
// close answers it too, so a failed write never ends as a good archive.
//
// A caller that compresses on its own threads hands the entry's data
// already compressed (dataIsCompressed), and may hand the keys of an
// encrypted entry made ahead; an entry it wants written another way (stored,
// after deflate did not shrink it) it takes back with abandonFile.

#include "Archive/zip/ZipAesKeys.h"
#include "Archive/zip/ZipFileInfo.h"
#include "Archive/zip/ZipHeaders.h"
#include "Archive/zip/ZipResult.h"
#include "Archive/zipwriter/ZipSink.h"
#include "crypto/ZipAes.h"
#include "platform/Wipe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace zipcontainer {

struct ZipNewFileInfo {
    ZipNewFileInfo() = default;
    ZipNewFileInfo(const ZipNewFileInfo&) = default;
    ZipNewFileInfo(ZipNewFileInfo&&) = default;
    ZipNewFileInfo& operator=(const ZipNewFileInfo&) = default;
    ZipNewFileInfo& operator=(ZipNewFileInfo&&) = default;
    // Every copy of the password goes with its holder.
    ~ZipNewFileInfo() { platform::wipe(password); }

    // Raw bytes, "/" between folders, a folder ending in "/".
    std::vector<std::uint8_t> name;
    // The UTF-8 flag is set for a non-ASCII name only when it is UTF-8.
    bool nameIsUtf8 = true;
    // Local time, as the DOS fields keep it.
    ZipDosDate date;
    // Seconds since 1970 UTC, kept to the second and for every time zone in
    // an extended-timestamp field; left out when it does not fit the field's
    // signed 32 bits.
    std::optional<std::int64_t> modificationTime;
    // A Unix mode in the upper half (0100644 << 16 for a file).
    std::uint32_t externalAttributes = 0;
    // 0 stored or 8 deflated.
    std::uint16_t method = 8;
    // zlib's levels: -1 (default) or 0 to 9.
    int level = -1;
    // Non-empty: the entry is encrypted with WinZip-AES.
    std::string password;
    // The number of bytes to come when known; a large one gives the local
    // header room for 64-bit sizes.
    std::uint64_t sizeHint = 0;
    // The data comes through writeCompressedInFile, already in the entry's
    // method (raw deflate for 8).
    bool dataIsCompressed = false;
    // Keys made ahead for the password; without them the writer makes its own.
    std::shared_ptr<ZipAesKeys> aesKeys;
};

class ZipWriter {
public:
    ZipWriter();
    explicit ZipWriter(ZipLimits limits);
    // Closes the archive when it is still open.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Begins the archive, which takes the name `path` when it closes whole
    // (see ZipSink: never through a link, nothing not the user's replaced).
    ZipResult open(const std::string& path);
    // Why open or close answered OpenFailed, as an errno (ZipSink::openError).
    int openError() const { return sink_.openError(); }
    // Closes the entry still open first.
    ZipResult openNewFile(const ZipNewFileInfo& info);
    ZipResult writeInFile(const std::uint8_t* data, std::size_t length);
    // For an entry opened with dataIsCompressed: bytes as the method made
    // them, standing for originalLength bytes of CRC crc. Encrypts them in
    // place when the entry is encrypted.
    [[nodiscard]] ZipResult writeCompressedInFile(std::uint8_t* data, std::size_t length, std::uint32_t crc,
                                                  std::uint64_t originalLength);
    ZipResult closeFile();
    // Takes the open entry out again: the archive ends where its local
    // header began, ready for the entry written anew.
    [[nodiscard]] ZipResult abandonFile();
    // Closes the open entry, writes the central directory and the end
    // records, and closes the file. The comment holds at most 65535 bytes.
    ZipResult close(const std::vector<std::uint8_t>& comment = {});

private:
    struct Pending;

    ZipResult startEncryption(Pending& pending, const ZipNewFileInfo& info);
    ZipResult emit(std::uint8_t* data, std::size_t length);
    ZipResult deflateInto(int flush);
    ZipResult finishData();
    ZipResult fail(ZipResult result);

    ZipLimits limits_;
    ZipSink sink_;
    std::vector<ZipWrittenEntry> written_;
    std::unique_ptr<Pending> pending_;
    ZipResult status_ = ZipResult::BadCall;
};

} // namespace zipcontainer
