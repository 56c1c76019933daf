/*
 * Maps each ZipResult to a fixed English text by a linear search over a 22-entry table; a value
 * missing from the table answers "unknown".
 */
#include "Archive/zip/ZipResult.h"

#include <array>
#include <utility>

namespace zipcontainer {

namespace {

constexpr std::array<std::pair<ZipResult, const char*>, 22> Texts { {
    { ZipResult::Ok, "ok" },
    { ZipResult::EndOfList, "no more entries" },
    { ZipResult::BadCall, "call out of order" },
    { ZipResult::OpenFailed, "cannot open the file" },
    { ZipResult::ReadFailed, "cannot read the archive" },
    { ZipResult::WriteFailed, "cannot write the archive" },
    { ZipResult::NotAnArchive, "not a zip archive, or cut short" },
    { ZipResult::BadArchive, "damaged archive structure" },
    { ZipResult::UnsupportedArchive, "unsupported archive layout" },
    { ZipResult::StrongEncryption, "PKWARE strong encryption" },
    { ZipResult::UnsupportedMethod, "unsupported compression method" },
    { ZipResult::OverlappingEntries, "entries overlap in the archive" },
    { ZipResult::PasswordRequired, "the entry needs a password" },
    { ZipResult::WrongPassword, "wrong password" },
    { ZipResult::DataError, "damaged compressed data" },
    { ZipResult::ShorterThanDeclared, "the data is shorter than declared" },
    { ZipResult::LongerThanDeclared, "the data is longer than declared" },
    { ZipResult::CrcMismatch, "CRC mismatch: damaged data or wrong password" },
    { ZipResult::AuthenticationFailed, "authentication failed: wrong password or altered data" },
    { ZipResult::BadParameter, "invalid parameter" },
    { ZipResult::EncryptionFailed, "cannot set up the encryption" },
    { ZipResult::Stopped, "the walk over the entries was stopped" },
} };

} // namespace

const char* zipResultText(ZipResult result)
{
    // With so few pairs, a scan costs little, and it needs no ordering of the enumerators in the
    // table.
    for (const auto& [value, text] : Texts)
        if (value == result)
            return text;
    return "unknown";
}

} // namespace zipcontainer
