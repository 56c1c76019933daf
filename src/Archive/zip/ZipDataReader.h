#pragma once
// The data of one open entry: read from the archive in large buffers,
// decrypted, inflated, and checked.
//
// A deflated entry of up to WholeInflationLimit bytes is read and inflated
// in one go, which is quicker than streaming it; a larger one streams
// through zlib in buffers of a fixed size, whatever its size.
//
// The output never goes past the entry's declared size, and the entry only
// ends well when the stream ends exactly there, the CRC matches (when the
// format keeps it) and the WinZip-AES code matches. Any failure sticks: every
// later read answers it again.

#include "Archive/zip/ZipCrypto.h"
#include "Archive/zip/ZipResult.h"
#include "Archive/zip/ZipSource.h"
#include "crypto/ZipAes.h"
#include "platform/Wipe.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

struct libdeflate_decompressor;

namespace zipcontainer {

struct ZipDataPlan {
    ZipDataPlan() = default;
    ZipDataPlan(ZipDataPlan&&) = default;
    ZipDataPlan& operator=(ZipDataPlan&&) = default;
    ZipDataPlan(const ZipDataPlan&) = delete;
    ZipDataPlan& operator=(const ZipDataPlan&) = delete;
    // A moved-from plan may still hold the password's bytes in place.
    ~ZipDataPlan() { platform::wipe(password); }

    // The compressed bytes, after any encryption header and before any code.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // 0 stored or 8 deflated.
    std::uint16_t method = 0;
    std::uint64_t uncompressedSize = 0;
    // The compressed bytes as the archive holds them (still encrypted), when
    // they were read along with the headers; empty: the reader reads them.
    std::vector<std::uint8_t> held;
    // Compared at the end when set.
    std::optional<std::uint32_t> crc;
    // Set for a traditionally encrypted entry, already past its header.
    std::optional<ZipCrypto> traditional;
    // WinZip-AES: strength 1 to 3 (0 for none), the stored salt and verifier,
    // and the password the key is derived from at the first read.
    std::uint8_t aesStrength = 0;
    std::array<std::uint8_t, 16> aesSalt {};
    std::array<std::uint8_t, ZipAesVerifierLength> aesVerifier {};
    std::string password;
};

class ZipDataReader {
public:
    // The largest entry inflated whole, compressed and inflated: both are
    // held at once.
    static constexpr std::uint64_t WholeInflationLimit = 4 << 20;

    ZipDataReader(const ZipSource& source, ZipDataPlan plan);
    ~ZipDataReader();
    ZipDataReader(const ZipDataReader&) = delete;
    ZipDataReader& operator=(const ZipDataReader&) = delete;

    // Up to capacity bytes. bytesRead 0 with Ok means the entry ended and
    // passed every check.
    ZipResult read(std::uint8_t* out, std::size_t capacity, std::size_t& bytesRead);
    // The failure so far, Ok when none.
    ZipResult status() const { return failure_; }

private:
    ZipResult start();
    ZipResult refill();
    ZipResult readStored(std::uint8_t* out, std::size_t room, std::size_t& made);
    ZipResult readDeflated(std::uint8_t* out, std::size_t room, std::size_t& made);
    // Inflates the whole entry at the first call, then hands it out.
    ZipResult readWhole(std::uint8_t* out, std::size_t room, std::size_t& made);
    ZipResult inflateWhole();
    ZipResult finish();
    // Passes the rest of the encrypted data through the code and compares it.
    ZipResult checkCode();
    ZipResult fail(ZipResult result);

    const ZipSource& source_;
    ZipDataPlan plan_;
    std::vector<std::uint8_t> input_;
    std::size_t inputPosition_ = 0;
    std::size_t inputLength_ = 0;
    std::uint64_t nextOffset_ = 0;
    std::uint64_t unread_ = 0;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    z_stream stream_ {};
    bool inflating_ = false;
    // The input came with the plan: nothing is read from the archive.
    bool held_ = false;
    // Inflated whole: the entry's bytes and how many were handed out.
    bool whole_ = false;
    std::unique_ptr<std::uint8_t[]> output_;
    std::size_t outputSize_ = 0;
    std::size_t outputPosition_ = 0;
    bool streamEnded_ = false;
    bool started_ = false;
    bool finished_ = false;
    ZipAesContext aes_ {};
    ZipResult failure_ = ZipResult::Ok;
};

} // namespace zipcontainer
