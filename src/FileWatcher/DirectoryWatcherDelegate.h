#pragma once
// Told when the entries of a watched folder changed.

class DirectoryWatcher;

class DirectoryWatcherDelegate {
public:
    virtual ~DirectoryWatcherDelegate() = default;
    // On the thread that started the watch, from its run loop. The delegate
    // may invalidate or destroy the watcher here.
    virtual void directoryDidChange(DirectoryWatcher& watcher) = 0;
};
