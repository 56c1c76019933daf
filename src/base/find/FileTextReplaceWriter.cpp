/*
 * Writes the files of a finished run: for each tag result, the file at that index is rebuilt
 * through a FileTextWriter and is either counted as rewritten with its hits or recorded as a
 * failure.
 */
#include "base/find/FileTextReplaceWriter.h"

#include "base/find/FindTextReplaceInStrings.h"

bool FileTextReplaceWriter::writeReplaced(FileTextWriter& out, std::u16string_view text,
                                          const std::vector<FindTextItem>& items)
{
    // done is the end of the last replaced range; for "abcd" with one item at 1, length 2,
    // replaced by "X", this appends "a", "X", then "d".
    size_t done = 0;
    for (const FindTextItem& item : items) {
        if (!out.append(text.substr(done, item.range().location - done)) || !out.append(item.replacedText()))
            return false;
        done = item.range().end();
    }
    return out.append(text.substr(done));
}

void FileTextReplaceWriter::onFinishFindReplaceText(FindTextReplaceInStrings& run)
{
    if (run.error() || run.isCancelled())
        return;
    const auto& texts = run.findTextOptions()->sourceObjects;
    for (const auto& [tag, items] : run.tagResults()) {
        const auto index = static_cast<size_t>(std::get<int64_t>(tag));
        const File& file = files_.at(index);
        FileTextWriter out(file.file, file.read);
        if (writeReplaced(out, texts.at(index), items) && out.commit()) {
            rewritten_.push_back(file.file.path);
            hits_ += items.size();
        } else {
            failures_.push_back(*out.error());
        }
    }
}
