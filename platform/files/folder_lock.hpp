#pragma once

namespace glyphmill::files {

// Holds an exclusive lock on an open folder for as long as it lives, waiting for it if another
// holds it: the runs committing into one folder, and the sweeps putting items back there, take
// turns. Where the file system has no locks it holds none, and the callers rely on retries.
class FolderLock {
public:
    explicit FolderLock(int folderFd) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    bool held() const noexcept { return held_; }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace glyphmill::files
