/*
 * Lists and extracts the entries of a 7z archive through callbacks and a sink. archive7ZList opens
 * the archive and hands each non-anti entry's name, time, size and packed size to the callback.
 * archive7ZExtract builds an Extraction, which marks the chosen entries and tells a
 * SevenZipDecodePool how far each folder must be decoded. It then visits the chosen entries in
 * index order, reading each folder's decoder forward, skipping unchosen bytes and checking CRCs.
 * Both paths use namesOfUnnamed, so an unnamed entry gets the same name in the listing and in
 * extraction. Only the first error is kept; later failing entries are counted in entriesAfter.
 */
#include "Archive/7Z/Archive7Z.h"

#include "Archive/7Z/Archive7ZText.h"
#include "Archive/7Z/SevenZipArchive.h"
#include "Archive/7Z/SevenZipFolderDecoder.h"
#include "Archive/7Z/SevenZipDecodePool.h"
#include "platform/Thread.h"

#include <lzma.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// Writes the error only when a target is given and it holds no error yet, so the first failure is
// the one reported.
void keepFirst(SevenZipError* target, const SevenZipError& error)
{
    if (target && !*target)
        *target = error;
}

// Empty when the entry has no modification time or the time cannot be turned into text.
std::string timeText(const SevenZipEntry& entry)
{
    if (!entry.modificationTime)
        return std::string();
    return archive7ZFileTimeToString(*entry.modificationTime).value_or(std::string());
}

// What the entry takes in the archive: its folder's packed streams when it
// is the folder's only file, nothing when it shares them with others.
std::optional<uint64_t> packedSizeOf(const SevenZipDatabase& database, const SevenZipEntry& entry)
{
    // An entry without a stream takes no packed bytes. nullopt means the size can't be given: the
    // folder index is bad, or the folder is shared with other files.
    if (!entry.hasStream)
        return 0;
    const std::vector<SevenZipFolder>& folders = database.streams.folders;
    if (entry.folderIndex >= folders.size())
        return std::nullopt;
    const SevenZipFolder& folder = folders[entry.folderIndex];
    const std::vector<uint64_t>& sizes = database.streams.packSizes;
    // Subtracting instead of adding keeps the check from overflowing. With firstPackStream 2,
    // three packed streams and four sizes, 3 > 4 - 2 rejects the folder.
    if (folder.numUnpackStreams != 1 || folder.firstPackStream > sizes.size() ||
        folder.packedStreams.size() > sizes.size() - folder.firstPackStream)
        return std::nullopt;
    uint64_t packed = 0;
    // Sums the folder's consecutive pack sizes, starting at firstPackStream.
    for (size_t stream = 0; stream < folder.packedStreams.size(); ++stream)
        packed += sizes[folder.firstPackStream + stream];
    return packed;
}

// Entries the archive keeps no name for (a stream compressed on its own)
// take the archive's name without its extension, the second " 2" and so
// on, the same for the listing and for extraction.
std::unordered_map<uint32_t, std::string> namesOfUnnamed(const std::vector<SevenZipEntry>& entries,
                                                         const std::string& archivePath)
{
    std::unordered_map<uint32_t, std::string> names;
    const std::string stem = std::filesystem::path(archivePath).stem().string();
    for (uint32_t index = 0; index < entries.size(); ++index) {
        if (!entries[index].name.empty() || entries[index].isAnti)
            continue;
        // The ordinal counts the unnamed entries so far: for "/a/data.7z", two unnamed entries
        // become "data" and "data 2". Anti entries take no name and no ordinal.
        const size_t ordinal = names.size() + 1;
        names.emplace(index, ordinal == 1 ? stem : stem + " " + std::to_string(ordinal));
    }
    return names;
}

bool openArchive(SevenZipArchive& archive, const std::string& path, SevenZipError* error)
{
    // On failure the archive's own error becomes the caller's, unless an error is already kept.
    if (archive.open(path))
        return true;
    keepFirst(error, archive.error());
    return false;
}

// One pass of the extract driver over the archive.
class Extraction {
public:
    Extraction(const SevenZipArchive& archive, const std::string& archivePath, SevenZipSink& sink,
               Archive7ZProgressCallback callback, Archive7ZProgressParameter* parameter, SevenZipError* error)
        : archive_(archive), entries_(archive.database().entries),
          unnamed_(namesOfUnnamed(archive.database().entries, archivePath)), sink_(sink), callback_(callback),
          parameter_(parameter), error_(error), buffer_(Archive7ZChunkSize)
    {
    }

    // Extracts the chosen entries, or all of them when fileIndexes is null. Returns 1 if anything
    // failed, else 0.
    int run(const std::vector<uint32_t>* fileIndexes);

private:
    enum class Outcome { Next, Stop };

    bool choose(const std::vector<uint32_t>* fileIndexes);
    Outcome extractEmpty(uint32_t index);
    Outcome extractWithData(uint32_t index);
    // Gets the entry's folder decoder to the entry's first byte.
    bool seek(const SevenZipEntry& entry);
    Outcome finishFile(uint32_t index, bool ok);
    void failure(SevenZipErrorKind kind, const std::string& message);
    // A failure of the entry's data, kept with the entry's name.
    void failure(SevenZipError error, const SevenZipEntry& entry);
    // Forwards progress to the caller's callback; a nonzero result asks the run to stop.
    int call(uint32_t index, uint32_t size, const char* time, const char* name);

    // The entry as the sink sees it: named, when the archive kept no name.
    const SevenZipEntry& named(uint32_t index);

    const SevenZipArchive& archive_;
    const std::vector<SevenZipEntry>& entries_;
    std::unordered_map<uint32_t, std::string> unnamed_;
    // Cache for named(): a copy of the last unnamed entry handed out, carrying its given name. A
    // reference from named() stays valid only until named() is called for another unnamed entry.
    SevenZipEntry namedCopy_;
    std::optional<uint32_t> namedIndex_;
    SevenZipSink& sink_;
    Archive7ZProgressCallback callback_;
    Archive7ZProgressParameter* parameter_;
    SevenZipError* error_;
    std::vector<bool> chosen_;
    // The last chosen entry of each folder: decoding stops there.
    std::vector<uint32_t> lastChosen_;
    std::unique_ptr<SevenZipDecodePool> pool_;
    // Before the pool goes, so does the folder it reads.
    std::unique_ptr<SevenZipFolderReader> reader_;
    // The folder the reader is open on; NoFolder means none. position_ counts that folder's output
    // bytes already read.
    uint32_t folder_ = SevenZipEntry::NoFolder;
    // Set when the current folder could not be opened or read; it stays set for the folder's later
    // entries.
    bool folderFailed_ = false;
    uint64_t position_ = 0;
    // Set by any failure at all; it decides run's result.
    bool failed_ = false;
    std::vector<uint8_t> buffer_;
};

const SevenZipEntry& Extraction::named(uint32_t index)
{
    const auto name = unnamed_.find(index);
    if (name == unnamed_.end())
        return entries_[index];
    // The copy is rebuilt only when a different unnamed index is asked for.
    if (namedIndex_ != index) {
        namedCopy_ = entries_[index];
        namedCopy_.name = name->second;
        namedIndex_ = index;
    }
    return namedCopy_;
}

void Extraction::failure(SevenZipErrorKind kind, const std::string& message)
{
    failed_ = true;
    keepFirst(error_, {kind, message});
}

void Extraction::failure(SevenZipError error, const SevenZipEntry& entry)
{
    error.entry = entry.name;
    failed_ = true;
    // An error already kept means this entry follows it, so the entry is counted rather than
    // reported. The first failing entry adds nothing to entriesAfter.
    if (error_ && *error_)
        ++error_->entriesAfter;
    keepFirst(error_, error);
}

int Extraction::call(uint32_t index, uint32_t size, const char* time, const char* name)
{
    // Without both a callback and a parameter, progress never stops the extraction.
    if (!callback_ || !parameter_)
        return 0;
    parameter_->size = size;
    parameter_->time = time;
    parameter_->despath = name;
    parameter_->index = index;
    return callback_(parameter_);
}

bool Extraction::choose(const std::vector<uint32_t>* fileIndexes)
{
    // A null list chooses every entry; run passes over the anti entries among them.
    chosen_.assign(entries_.size(), fileIndexes == nullptr);
    bool allFound = true;
    if (fileIndexes) {
        // An index past the end, or one naming an anti entry, is not chosen and makes the result
        // false. A repeated index is simply chosen once.
        for (const uint32_t index : *fileIndexes) {
            if (index < entries_.size() && !entries_[index].isAnti)
                chosen_[index] = true;
            else
                allFound = false;
        }
    }
    lastChosen_.assign(archive_.database().streams.folders.size(), SevenZipEntry::NoFolder);
    // The loop counts upward, so each folder ends up with its highest chosen index. NoFolder marks
    // a folder with nothing chosen.
    for (uint32_t index = 0; index < entries_.size(); ++index) {
        if (chosen_[index] && entries_[index].hasStream)
            lastChosen_[entries_[index].folderIndex] = index;
    }
    return allFound;
}

Extraction::Outcome Extraction::extractEmpty(uint32_t index)
{
    const SevenZipEntry& entry = named(index);
    if (!sink_.begin(index, entry)) {
        failure(SevenZipErrorKind::OutputFailed, "can not open output file " + entry.name);
        return Outcome::Next;
    }
    return finishFile(index, true);
}

Extraction::Outcome Extraction::finishFile(uint32_t index, bool ok)
{
    const SevenZipEntry& entry = named(index);
    if (!sink_.end(ok)) {
        failure(SevenZipErrorKind::OutputFailed, "can not close output file " + entry.name);
        return Outcome::Next;
    }
    // Progress marks a finished file, with size 0, only for a file written in full; directories
    // and failed files get no such report.
    if (!ok || entry.isDir)
        return Outcome::Next;
    const std::string time = timeText(entry);
    return call(index, 0, time.c_str(), entry.name.c_str()) != 0 ? Outcome::Stop : Outcome::Next;
}

bool Extraction::seek(const SevenZipEntry& entry)
{
    // Switching folders drops the old reader before the pool opens the new one, and restarts
    // position_ at 0.
    if (entry.folderIndex != folder_) {
        folder_ = entry.folderIndex;
        position_ = 0;
        reader_.reset();
        SevenZipError openError;
        reader_ = pool_->open(folder_, openError);
        folderFailed_ = !reader_;
        if (folderFailed_) {
            failure(openError, entry);
            return false;
        }
    }
    if (folderFailed_) {
        // The folder's error is already kept; the entry still fails.
        failed_ = true;
        if (error_ && *error_)
            ++error_->entriesAfter;
        return false;
    }
    // Unchosen bytes before the entry are decoded into the buffer and thrown away, a chunk at a
    // time, checking for cancellation between chunks. An offset of one and a half buffers takes
    // one full read and one half read.
    while (position_ < entry.offsetInFolder) {
        if (platform::Thread::current().isCancelled())
            return false;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(entry.offsetInFolder - position_, buffer_.size()));
        if (!reader_->read(buffer_.data(), step)) {
            folderFailed_ = true;
            failure(reader_->error(), entry);
            return false;
        }
        position_ += step;
    }
    return true;
}

Extraction::Outcome Extraction::extractWithData(uint32_t index)
{
    const SevenZipEntry& entry = named(index);
    // A failed seek stops the whole run only when the thread was cancelled.
    if (!seek(entry))
        return platform::Thread::current().isCancelled() ? Outcome::Stop : Outcome::Next;
    if (!sink_.begin(index, entry)) {
        failure(SevenZipErrorKind::OutputFailed, "can not open output file " + entry.name);
        return Outcome::Next;
    }
    // The CRC runs over every decoded byte, even after the sink refused, so the check still holds.
    uint32_t crc = 0;
    bool written = true;
    for (uint64_t left = entry.size; left > 0;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size()));
        if (!reader_->read(buffer_.data(), step)) {
            folderFailed_ = true;
            failure(reader_->error(), entry);
            sink_.end(false);
            return Outcome::Next;
        }
        position_ += step;
        left -= step;
        crc = lzma_crc32(buffer_.data(), step, crc);
        if (written && !sink_.write(buffer_.data(), step)) {
            // A sink may refuse because the thread was cancelled.
            if (platform::Thread::current().isCancelled()) {
                sink_.end(false);
                return Outcome::Stop;
            }
            // The rest is still decoded: later entries of the folder need it.
            written = false;
            failure(SevenZipErrorKind::OutputFailed, "can not write output file " + entry.name);
        }
        // Each chunk is reported with its size for as long as the sink is still taking data.
        if (written && call(index, static_cast<uint32_t>(step), nullptr, nullptr) != 0) {
            sink_.end(false);
            return Outcome::Stop;
        }
    }
    // An entry without a stored CRC is not checked.
    if (entry.crc && crc != *entry.crc) {
        failure({SevenZipErrorKind::CrcError, "CRC error in " + entry.name}, entry);
        sink_.end(false);
        return Outcome::Next;
    }
    // A file the sink refused ends with end(false) and gets no completion report.
    return finishFile(index, written);
}

int Extraction::run(const std::vector<uint32_t>* fileIndexes)
{
    // A missing index is reported, but the entries that were found are still extracted.
    if (!choose(fileIndexes))
        failure(SevenZipErrorKind::NotFound, "an entry to extract is not in the 7z archive");
    // Every folder holding a chosen entry is decoded, as far as the last one.
    std::vector<SevenZipDecodePool::Wanted> wanted;
    for (uint32_t folder = 0; folder < lastChosen_.size(); ++folder) {
        if (lastChosen_[folder] != SevenZipEntry::NoFolder) {
            const SevenZipEntry& last = entries_[lastChosen_[folder]];
            // The pool is asked for each folder up to the end of its last chosen entry: offset 100
            // and size 50 mean 150 bytes.
            wanted.push_back({folder, last.offsetInFolder + last.size});
        }
    }
    pool_ = std::make_unique<SevenZipDecodePool>(archive_.fd(), archive_.database(), wanted);
    for (uint32_t index = 0; index < entries_.size(); ++index) {
        const SevenZipEntry& entry = entries_[index];
        if (!chosen_[index] || entry.isAnti)
            continue;
        const Outcome outcome = entry.hasStream ? extractWithData(index) : extractEmpty(index);
        // The sink can also stop the run on its own after any entry.
        if (outcome == Outcome::Stop || sink_.stopped())
            break;
        if (entry.hasStream && lastChosen_[entry.folderIndex] == index) {
            // Nothing more is wanted from this folder: free its decoder.
            reader_.reset();
            folder_ = SevenZipEntry::NoFolder;
        }
    }
    return failed_ ? 1 : 0;
}

} // namespace

int archive7ZList(const std::string& archivePath, Archive7ZListCallback callback, Archive7ZListParameter* parameter,
                  SevenZipError* error)
{
    SevenZipArchive archive;
    if (!openArchive(archive, archivePath, error))
        return 1;
    const std::vector<SevenZipEntry>& entries = archive.database().entries;
    const std::unordered_map<uint32_t, std::string> unnamed = namesOfUnnamed(entries, archivePath);
    for (uint32_t index = 0; index < entries.size(); ++index) {
        const SevenZipEntry& entry = entries[index];
        if (entry.isAnti)
            continue;
        // time is rebuilt on each turn, and filename points into the entry or into the name map,
        // so the callback's strings hold only during its call.
        const std::string time = timeText(entry);
        const auto name = unnamed.find(index);
        parameter->filename = name == unnamed.end() ? entry.name.c_str() : name->second.c_str();
        parameter->time = time.c_str();
        parameter->size = entry.size;
        // crc is always reported as 0.
        parameter->crc = 0;
        parameter->isdir = entry.isDir ? 1 : 0;
        parameter->index = index;
        // fileTime is 0 whenever the time gave no text, even when a modification time exists.
        parameter->fileTime = time.empty() ? 0 : *entry.modificationTime;
        const std::optional<uint64_t> packed = packedSizeOf(archive.database(), entry);
        parameter->packedSize = packed.value_or(0);
        parameter->hasPackedSize = packed ? 1 : 0;
        // A nonzero callback result ends the listing, which still returns 0; a result of 1 means
        // only that opening failed.
        if (callback(parameter) != 0)
            break;
    }
    return 0;
}

int archive7ZExtract(const std::string& archivePath, const std::vector<uint32_t>* fileIndexes, SevenZipSink& sink,
                     Archive7ZProgressCallback callback, Archive7ZProgressParameter* parameter, SevenZipError* error)
{
    SevenZipArchive archive;
    if (!openArchive(archive, archivePath, error))
        return 1;
    // The archive lives on this frame for the whole extraction, since Extraction keeps references
    // to it and to its entries.
    Extraction extraction(archive, archivePath, sink, callback, parameter, error);
    return extraction.run(fileIndexes);
}
