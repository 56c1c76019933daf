#pragma once
// The outcome of every call of the zip container. Ok and EndOfList are the
// normal answers; everything else is a failure, so a wrong password or
// damaged data can never pass for success.

namespace zipcontainer {

enum class ZipResult {
    Ok,
    // goToNextFile (or goToFirstFile of an empty archive) ran out of entries.
    EndOfList,
    // The call does not fit the state: nothing open, no current entry...
    BadCall,
    OpenFailed,
    ReadFailed,
    WriteFailed,
    // No end record: not a zip, or cut short.
    NotAnArchive,
    // A record, offset or size that does not fit the file or the format.
    BadArchive,
    // Split archives.
    UnsupportedArchive,
    // PKWARE strong encryption, which masked headers take too.
    StrongEncryption,
    UnsupportedMethod,
    // Two entries claim the same or overlapping bytes of the archive.
    OverlappingEntries,
    PasswordRequired,
    WrongPassword,
    // The compressed stream does not decode.
    DataError,
    // The data decodes, to fewer or to more bytes than the entry declares
    // (or a stored entry's two sizes disagree that way).
    ShorterThanDeclared,
    LongerThanDeclared,
    CrcMismatch,
    // The WinZip-AES authentication code differs: wrong password or altered data.
    AuthenticationFailed,
    // A name, or a value the writer cannot store.
    BadParameter,
    // No random salt, or the encryption would not start.
    EncryptionFailed,
    // The caller's visitor ended the walk over the entries.
    Stopped,
};

// An English text for logs and tests; the engines turn results into their own errors.
const char* zipResultText(ZipResult result);

} // namespace zipcontainer
