#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/threads/worker_threads.hpp"

namespace glyphmill::image {

// A source picture decoded once for every resize of a generation. The program that runs the
// resizes decodes it into room each resize process maps, and hands that room to them as a
// descriptor; each resize then follows the rows as they come instead of inflating and
// unfiltering the whole source itself, ten times over. A resize uses the room only where it holds
// the picture of exactly the bytes it read itself; otherwise, and wherever the decode there gives
// up, it decodes the file on its own, as it does with no room handed to it.

// Names the descriptor a resize is handed the room on.
inline constexpr const char* kSharedPictureVariable = "GLYPHMILL_SHARED_PICTURE";
inline constexpr int kSharedPictureDescriptor = 3;

namespace detail {
struct SharedPictureHead;
}

// The decoding side.
class SharedPictureWriter {
public:
    // Room for the picture of `png`, which must outlive it; nothing where the picture is not of a
    // layout decoded that way or the system has no shared room.
    static std::optional<SharedPictureWriter> create(std::span<const std::uint8_t> png);
    SharedPictureWriter(SharedPictureWriter&& other) noexcept;
    SharedPictureWriter& operator=(SharedPictureWriter&&) = delete;
    SharedPictureWriter(const SharedPictureWriter&) = delete;
    ~SharedPictureWriter();

    // Closes on exec: the caller hands it to each child on kSharedPictureDescriptor.
    int descriptor() const { return fd_; }
    // Where the rows are written into the room as they come: by a thread the decode makes beside
    // itself, so that the writing does not hold the decode up, or by the decoding thread.
    enum class Copying { beside, byDecode };
    // Decodes the picture and has its rows written into the room, telling them as they come;
    // false, having given the room up, where that decode cannot read it (the general decoder is
    // left to judge it). Where only the room fails, it is given up and the decode is still true:
    // each resize then decodes the file itself.
    bool decode(Copying copying = Copying::beside);
    // No rows come: whoever waits decodes the file itself. Done by the destructor of a room not
    // filled whole.
    void giveUp() noexcept;
    // A packer handed the room from now on waits, before it reads its folder, until
    // releasePackers, or packs nothing once the room ends first: so it can be started while the
    // pictures it packs are still being made, and be ready for them when they are.
    void holdPackers() noexcept;
    void releasePackers() noexcept;

private:
    SharedPictureWriter(std::span<const std::uint8_t> png, std::vector<std::span<const std::uint8_t>> stream, int fd,
                        void* head, std::size_t room);
    void tell(std::uint32_t rows) noexcept;
    // Every process waiting on the room looks again.
    void wakeWaiters() noexcept;
    // Beside decode: writes the rows as the decode makes them; false where a write fails or the
    // decode gives up.
    bool copyRows() noexcept;
    // Once decoded whole: the source's compressed image data written after the rows, for a packer
    // to tell an entry of the same data as already proven.
    void holdStream() noexcept;
    bool writeRows(const std::uint8_t* rgba, std::uint32_t from, std::uint32_t to) noexcept;
    bool writeAll(const std::uint8_t* bytes, std::size_t count, std::size_t offset) const noexcept;
    void letPackers(std::uint32_t state) noexcept;

    std::span<const std::uint8_t> png_;
    std::vector<std::span<const std::uint8_t>> stream_;  // its image data, as its chunks hold it
    int fd_ = -1;
    void* head_ = nullptr;  // the room's first page, mapped
    std::size_t room_ = 0;  // of the rows, after the head
    // From decode to copyRows: where the rows lie, and how many are decoded.
    struct Handover {
        std::atomic<const std::uint8_t*> rgba = nullptr;
        threads::Progress decoded;
    };
    std::unique_ptr<Handover> handover_;
    bool decoded_ = false;
};

// The resizing side.
class SharedPictureReader {
public:
    // The room on `fd` where it holds the picture of exactly these bytes; nothing otherwise.
    static std::optional<SharedPictureReader> open(int fd, std::span<const std::uint8_t> png);
    // The room handed to this process, where kSharedPictureVariable names one holding `png`.
    static std::optional<SharedPictureReader> handed(std::span<const std::uint8_t> png);
    // The room handed to this process, whatever picture it holds: for provesStreamOf only.
    static std::optional<SharedPictureReader> handedRoom();
    SharedPictureReader(SharedPictureReader&& other) noexcept;
    SharedPictureReader& operator=(SharedPictureReader&&) = delete;
    SharedPictureReader(const SharedPictureReader&) = delete;
    ~SharedPictureReader();

    std::uint32_t height() const;
    // Waits until more than `told` rows are final, and returns how many are; nothing once the
    // decode has given up.
    std::optional<std::uint32_t> awaitMoreThan(std::uint32_t told) const;
    // The RGBA rows, each final once told.
    const std::uint8_t* rgba() const;
    // Whether `png` holds, byte for byte, the compressed image data this room's picture was
    // decoded from whole, at the same size and pixel layout: a proof that it decodes, made once.
    bool provesStreamOf(std::span<const std::uint8_t> png) const;
    // The same once the room's decode has ended: waits for it, and false where it gave up.
    bool awaitProofOf(std::span<const std::uint8_t> png) const;
    // For a packer: waits while the room's writer holds packers back; false where the room ended
    // first, and its folder is not to be packed.
    bool awaitPackersReleased() const;

private:
    SharedPictureReader(const void* mapping, std::size_t length) : mapping_(mapping), length_(length) {}
    static std::optional<SharedPictureReader> openRoom(int fd);
    const detail::SharedPictureHead& head() const;

    const void* mapping_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace glyphmill::image
