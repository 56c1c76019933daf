#pragma once
// Gives the files of a replace run their new texts, each through a
// FileTextWriter. The run's texts are the files' whole texts, tagged with
// their index in the list given here. A run that failed in one text (a
// regex that gave up, say) or was cancelled writes none of its files: the
// others' results need not be whole, and a user told of one failure must
// not find some files changed and others not. Nothing here throws.

#include "base/find/FileInFolder.h"
#include "base/find/FileTextWriter.h"
#include "base/find/FindTextItem.h"
#include "base/find/IFindTextBase.h"
#include "platform/Error.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

class FileTextReplaceWriter : public IFindTextBase {
public:
    struct File {
        FileInFolder file;
        // fstat of the descriptor its text was read from.
        struct stat read;
    };

    explicit FileTextReplaceWriter(std::vector<File> files) : files_(std::move(files)) {}

    void onFinishFindReplaceText(FindTextReplaceInStrings& run) override;

    // Appends the text with every item's range replaced, in one pass: the
    // items of one text come in text order and never overlap.
    [[nodiscard]] static bool writeReplaced(FileTextWriter& out, std::u16string_view text,
                                            const std::vector<FindTextItem>& items);

    uint64_t hits() const { return hits_; }
    // The files given their new text, in the order they were written.
    const std::vector<std::filesystem::path>& rewritten() const { return rewritten_; }
    // Each file that keeps its old text because it could not be written.
    const std::vector<platform::Error>& failures() const { return failures_; }

private:
    std::vector<File> files_;
    uint64_t hits_ = 0;
    std::vector<std::filesystem::path> rewritten_;
    std::vector<platform::Error> failures_;
};
