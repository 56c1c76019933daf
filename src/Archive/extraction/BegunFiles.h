#pragma once
// The files an extraction has begun and not yet ended, by where they lie,
// so that an entry whose fate hangs on one of them can wait for it.
//
// What becomes of a file decides what becomes of a later entry of its name
// or below it: a file that fails is removed, and then a later folder, link or
// file of that name can be made. An entry begun on one thread while another
// thread still writes such a file waits until that file is ended, and so
// comes out as it would after one thread. Paths are confined ("a/b") and
// compared ignoring ASCII case, as on a file system that ignores it: waiting
// when it was not needed costs nothing else.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class BegunFiles {
    using Files = std::multimap<std::string, std::thread::id>;

public:
    // A file begun on a thread, until it is ended (or the mark goes away).
    class Mark {
    public:
        Mark() = default;
        Mark(Mark&& other) noexcept
            : files_(std::exchange(other.files_, nullptr)), position_(other.position_)
        {
        }
        Mark& operator=(Mark&& other) noexcept
        {
            if (this != &other) {
                end();
                files_ = std::exchange(other.files_, nullptr);
                position_ = other.position_;
            }
            return *this;
        }
        ~Mark() { end(); }

        // Entries waiting for the file go on.
        void end()
        {
            if (files_)
                std::exchange(files_, nullptr)->remove(position_);
        }

    private:
        friend class BegunFiles;
        Mark(BegunFiles& files, Files::iterator position) : files_(&files), position_(position) {}

        BegunFiles* files_ = nullptr;
        Files::iterator position_;
    };

    // Waits until no file begun on another thread lies at the path or
    // above it.
    void awaitOthers(const std::string& path);
    // The same, then marks a file at the path as begun on this thread.
    [[nodiscard]] Mark awaitOthersAndMark(const std::string& path);
    // Whether a file begun on this thread lies at the path or above it: a
    // thread holding several files at once ends it first, as it cannot wait
    // for itself.
    [[nodiscard]] bool hasOwnAtOrAbove(const std::string& path);

private:
    // Under the lock: a file begun on another thread (or on this one, when
    // `own`) at the folded path or above it.
    bool isTaken(const std::string& folded, bool own) const;
    void remove(Files::iterator position);

    std::mutex lock_;
    std::condition_variable ended_;
    // By path in ASCII lower case, with the thread that began it.
    Files files_;
};
