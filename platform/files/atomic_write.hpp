#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/files/temporary_names.hpp"

namespace glyphmill::files {

// How far a file written whole must have got before it takes its name.
enum class Durability {
    // On the disk, and the folder's entry after it: survives a crash or a power cut.
    onDisk,
    // Complete, but left to the system to write out: a work file, which whoever keeps it flushes.
    inMemory,
};

// Set (to any value) in the environment of a tool whose outputs are work files of the program
// running it: the tool writes them with Durability::inMemory.
inline constexpr const char* kUnflushedOutputVariable = "GLYPHMILL_UNFLUSHED_OUTPUT";

// A file on its way to `target`: written under a fresh hidden name in the target's folder and
// renamed over the target only once all of it is on the disk. Removed when dropped uncommitted.
// Every failure throws FileError naming the target, never the hidden name.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path target);
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    void write(std::span<const std::uint8_t> bytes);
    // Flushes what is written so far to the disk, so commit has little left to wait for.
    void flush();
    // Flushes the file to the disk (with Durability::onDisk; not again where flush came after the
    // last write) and renames it over the target. The folder is not synced, so several files can
    // be committed before one syncFolder().
    void commit(Durability durability = Durability::onDisk);

    const std::filesystem::path& target() const noexcept { return target_; }

private:
    std::filesystem::path target_;
    ClaimedItem temporary_;
    bool flushed_ = false;  // nothing written since the last flush
};

// Leaves `file` either as it was or holding all of `bytes`, also across a crash or a power cut:
// the new content is flushed before it replaces anything, and the folder after.
void writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::onDisk);
// The same with the content written by `produce` to the pending file it is handed; should it
// throw, nothing is replaced.
void writeFileAtomically(const std::filesystem::path& file, const std::function<void(PendingFile&)>& produce);

// Flushes a folder's entries (renames, new names) to the disk. Throws FileError(write).
void syncFolder(const std::filesystem::path& folder);

namespace detail {
// write(2) until all is written; 0 or an errno value.
int writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) noexcept;
// fsync(2) with the fault seam; 0 or an errno value.
int syncFile(int fd, const std::filesystem::path& path) noexcept;
// rename(2) with the fault seam; 0 or an errno value.
int renameItem(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;
}  // namespace detail

}  // namespace glyphmill::files
