#pragma once
// The user's choices shown in the Preferences window, kept in the shared
// settings store. Each save is read back from the file by the next read, so
// every part of the program agrees on the value at once.

class Preferences {
public:
    Preferences() = delete;

    [[nodiscard]] static bool getISExitAfterCloseLastWindowValue();
    [[nodiscard]] static bool getIsCloseWindowExtractByAppValue();
    [[nodiscard]] static bool getISAutoExtractFileArchiveValue();
    [[nodiscard]] static bool getISIgnoreHiddenFileWhileArchive();

    static void saveISExitAfterCloseLastWindowValue(bool value);
    static void savegetIsCloseWindowExtractByAppValue(bool value);
    static void saveISAutoExtractFileArchive(bool value);
    static void saveISIgnoreHiddenFileWhileArchive(bool value);
};
