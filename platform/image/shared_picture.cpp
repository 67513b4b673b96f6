#include "shared_picture.hpp"

#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/image/png_fast_decode.hpp"
#include "platform/image/png_format.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::image {

namespace detail {

// The room's first page; the rows follow it, then the source's compressed image data. Written
// whole before the room is handed to anyone.
struct SharedPictureHead {
    std::uint64_t mark;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t sourceBytes;
    std::uint64_t room;
    std::uint64_t streamBytes;
    std::uint32_t pixelBytes;
    std::uint32_t sourceChecksum;
    std::atomic<std::uint32_t> rows;        // final from the top; kGivenUp once no more come
    std::atomic<std::uint32_t> wakes;       // bumped, with a wake, every few rows, at the last and on giving up
    std::atomic<std::uint32_t> streamHeld;  // kStreamHeld once the data lies after the rows, all of it decoded
    std::atomic<std::uint32_t> packers;     // kPackersFree, kPackersHeld or kPackersTurnedAway
};

}  // namespace detail

namespace {

using detail::SharedPictureHead;

constexpr std::uint64_t kMark = 0x31505347'4d594c47;  // "GLYMGSP1"
constexpr std::uint32_t kGivenUp = UINT32_MAX;
// Whether the source's image data lies after the rows: not yet, there, or never to come (it could
// not be written).
constexpr std::uint32_t kStreamAwaited = 0;
constexpr std::uint32_t kStreamHeld = 1;
constexpr std::uint32_t kStreamMissing = 2;
// Whether a packer handed the room packs at once, waits, or packs nothing: the room's writer
// ended while it held them.
constexpr std::uint32_t kPackersFree = 0;
constexpr std::uint32_t kPackersHeld = 1;
constexpr std::uint32_t kPackersTurnedAway = 2;
constexpr std::size_t kHeadRoom = 4096;
// Rows told between wakes: a waiting process wakes about as often as a resize has a piece of
// rows to start on, not at every row told.
constexpr std::uint32_t kRowsBetweenWakes = 64;
constexpr long kWaitAtMostMicroseconds = 20000;

static_assert(sizeof(SharedPictureHead) <= kHeadRoom);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t checksum(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

SharedPictureHead& headOf(void* mapping)
{
    return *static_cast<SharedPictureHead*>(mapping);
}

}  // namespace

std::optional<SharedPictureWriter> SharedPictureWriter::create(std::span<const std::uint8_t> png)
{
    std::optional<CommonStream> stream = commonPngStream(png);
    if (!stream)
        return std::nullopt;
    const CommonShape& shape = stream->shape;
    const int fd = system::sharedMemory(kHeadRoom + shape.room + shape.streamBytes);
    if (fd < 0)
        return std::nullopt;
    // Only the head is mapped here; the rows are written, so that their pages are made without
    // this process's mappings, which its starts of the resizes need at the same moment.
    void* head = ::mmap(nullptr, kHeadRoom, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (head == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    SharedPictureHead& written = *new (head) SharedPictureHead{};
    written.mark = kMark;
    written.width = shape.width;
    written.height = shape.height;
    written.sourceBytes = png.size();
    written.room = shape.room;
    written.streamBytes = shape.streamBytes;
    written.pixelBytes = shape.pixelBytes;
    written.sourceChecksum = checksum(png);
    return SharedPictureWriter(png, std::move(stream->pieces), fd, head, shape.room);
}

SharedPictureWriter::SharedPictureWriter(std::span<const std::uint8_t> png,
                                         std::vector<std::span<const std::uint8_t>> stream, int fd, void* head,
                                         std::size_t room)
    : png_(png), stream_(std::move(stream)), fd_(fd), head_(head), room_(room),
      handover_(std::make_unique<Handover>())
{
}

SharedPictureWriter::SharedPictureWriter(SharedPictureWriter&& other) noexcept
    : png_(other.png_), stream_(std::move(other.stream_)), fd_(std::exchange(other.fd_, -1)),
      head_(std::exchange(other.head_, nullptr)), room_(other.room_), handover_(std::move(other.handover_)),
      decoded_(other.decoded_)
{
}

SharedPictureWriter::~SharedPictureWriter()
{
    if (!head_)
        return;
    if (!decoded_)
        giveUp();
    if (headOf(head_).packers.load(std::memory_order_relaxed) == kPackersHeld)
        letPackers(kPackersTurnedAway);
    ::munmap(head_, kHeadRoom);
    ::close(fd_);
}

void SharedPictureWriter::tell(std::uint32_t rows) noexcept
{
    headOf(head_).rows.store(rows, std::memory_order_release);
    wakeWaiters();
}

void SharedPictureWriter::wakeWaiters() noexcept
{
    SharedPictureHead& head = headOf(head_);
    head.wakes.fetch_add(1, std::memory_order_release);
    system::wakeSharedWord(head.wakes);
}

void SharedPictureWriter::holdPackers() noexcept
{
    headOf(head_).packers.store(kPackersHeld, std::memory_order_release);
}

void SharedPictureWriter::releasePackers() noexcept
{
    letPackers(kPackersFree);
}

void SharedPictureWriter::letPackers(std::uint32_t state) noexcept
{
    SharedPictureHead& head = headOf(head_);
    head.packers.store(state, std::memory_order_release);
    system::wakeSharedWord(head.packers);
}

bool SharedPictureWriter::writeRows(const std::uint8_t* rgba, std::uint32_t from, std::uint32_t to) noexcept
{
    const std::size_t rowBytes = std::size_t{headOf(head_).width} * 4;
    if (!writeAll(rgba + from * rowBytes, (to - from) * rowBytes, kHeadRoom + from * rowBytes))
        return false;
    tell(to);
    return true;
}

bool SharedPictureWriter::decode(Copying copying)
{
    const std::uint32_t height = headOf(head_).height;
    // Decoded in this process's own room, on its large pages, and written out a batch of rows at a
    // time, each batch told once written: by a thread beside this one while the decode goes on,
    // or here where none is wanted or can be had.
    bool copied = false;
    std::optional<threads::Thread> copier;
    if (copying == Copying::beside) {
        try {
            copier.emplace([this, &copied] { copied = copyRows(); });
        } catch (const std::exception&) {
        }
    }
    std::uint32_t written = 0;
    bool writeFailed = false;
    const auto rowsFinal = [&](const std::uint8_t* rgba, std::uint32_t rows) {
        if (copier) {
            handover_->rgba.store(rgba, std::memory_order_relaxed);
            handover_->decoded.reach(rows);
            return;
        }
        if (writeFailed || (rows - written < kRowsBetweenWakes && rows != height))
            return;
        writeFailed = !writeRows(rgba, written, rows);
        written = rows;
    };
    std::optional<MappedPicture> picture;
    try {
        picture = decodeCommonPngTellingRows(png_, rowsFinal);
    } catch (...) {
        handover_->decoded.giveUp();
        if (copier)
            copier->join();
        throw;
    }
    if (copier) {
        if (!picture)
            handover_->decoded.giveUp();
        copier->join();  // the rows it copies lie in `picture`
        writeFailed = !copied;
    }
    if (!picture || writeFailed) {
        giveUp();
        return picture.has_value();
    }
    decoded_ = true;
    holdStream();
    return true;
}

void SharedPictureWriter::holdStream() noexcept
{
    std::size_t at = kHeadRoom + room_;
    std::uint32_t held = kStreamHeld;
    for (const std::span<const std::uint8_t> piece : stream_) {
        if (!writeAll(piece.data(), piece.size(), at)) {
            held = kStreamMissing;
            break;
        }
        at += piece.size();
    }
    // Told like rows, to whoever waits for the proof.
    headOf(head_).streamHeld.store(held, std::memory_order_release);
    wakeWaiters();
}

bool SharedPictureWriter::copyRows() noexcept
{
    const std::uint32_t height = headOf(head_).height;
    for (std::uint32_t written = 0; written < height;) {
        const std::uint32_t next = std::min(height, written + kRowsBetweenWakes);
        if (!handover_->decoded.waitFor(next) ||
            !writeRows(handover_->rgba.load(std::memory_order_relaxed), written, next))
            return false;
        written = next;
    }
    return true;
}

bool SharedPictureWriter::writeAll(const std::uint8_t* bytes, std::size_t count, std::size_t offset) const noexcept
{
    while (count > 0) {
        const ssize_t done = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        offset += static_cast<std::size_t>(done);
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

void SharedPictureWriter::giveUp() noexcept
{
    if (headOf(head_).rows.load(std::memory_order_relaxed) != headOf(head_).height)
        tell(kGivenUp);
}

std::optional<SharedPictureReader> SharedPictureReader::openRoom(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(kHeadRoom))
        return std::nullopt;
    const auto length = static_cast<std::size_t>(status.st_size);
    // Read only: a tool can spoil nobody else's source.
    const void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
        return std::nullopt;
    SharedPictureReader reader(mapping, length);
    const SharedPictureHead& head = reader.head();
    if (head.mark != kMark || head.room != std::uint64_t{head.width} * 4 * head.height ||
        length != kHeadRoom + head.room + head.streamBytes)
        return std::nullopt;
    return reader;
}

std::optional<SharedPictureReader> SharedPictureReader::open(int fd, std::span<const std::uint8_t> png)
{
    std::optional<SharedPictureReader> reader = openRoom(fd);
    if (!reader)
        return std::nullopt;
    const SharedPictureHead& head = reader->head();
    const std::optional<CommonShape> shape = commonPngShape(png);
    if (!shape || head.width != shape->width || head.height != shape->height || head.sourceBytes != png.size() ||
        head.sourceChecksum != checksum(png))
        return std::nullopt;
    return reader;
}

namespace {

std::optional<int> handedDescriptor()
{
    const char* named = std::getenv(kSharedPictureVariable);
    if (!named)
        return std::nullopt;
    const std::string_view text(named);
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc{} || end != text.data() + text.size() || fd < 0)
        return std::nullopt;
    return fd;
}

}  // namespace

std::optional<SharedPictureReader> SharedPictureReader::handed(std::span<const std::uint8_t> png)
{
    const std::optional<int> fd = handedDescriptor();
    return fd ? open(*fd, png) : std::nullopt;
}

std::optional<SharedPictureReader> SharedPictureReader::handedRoom()
{
    const std::optional<int> fd = handedDescriptor();
    return fd ? openRoom(*fd) : std::nullopt;
}

bool SharedPictureReader::provesStreamOf(std::span<const std::uint8_t> png) const
{
    const SharedPictureHead& h = head();
    if (h.streamHeld.load(std::memory_order_acquire) != kStreamHeld ||
        h.rows.load(std::memory_order_acquire) != h.height)
        return false;
    // The header's size first: most files a packer proves are of other sizes, and reading their
    // chunks to find that out would cost a walk over all their bytes.
    constexpr std::size_t kHeaderSizeAt = pngformat::kSignature.size() + 8;
    if (png.size() < kHeaderSizeAt + 8 || bigEndian32(png.data() + kHeaderSizeAt) != h.width ||
        bigEndian32(png.data() + kHeaderSizeAt + 4) != h.height)
        return false;
    const std::optional<CommonStream> stream = commonPngStream(png);
    if (!stream || stream->shape.width != h.width || stream->shape.height != h.height ||
        stream->shape.pixelBytes != h.pixelBytes || stream->shape.streamBytes != h.streamBytes)
        return false;
    const std::uint8_t* held = rgba() + h.room;
    for (const std::span<const std::uint8_t> piece : stream->pieces) {
        if (std::memcmp(piece.data(), held, piece.size()) != 0)
            return false;
        held += piece.size();
    }
    return true;
}

SharedPictureReader::SharedPictureReader(SharedPictureReader&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)), length_(other.length_)
{
}

SharedPictureReader::~SharedPictureReader()
{
    if (mapping_)
        ::munmap(const_cast<void*>(mapping_), length_);
}

const SharedPictureHead& SharedPictureReader::head() const
{
    return *static_cast<const SharedPictureHead*>(mapping_);
}

std::uint32_t SharedPictureReader::height() const
{
    return head().height;
}

const std::uint8_t* SharedPictureReader::rgba() const
{
    return static_cast<const std::uint8_t*>(mapping_) + kHeadRoom;
}

bool SharedPictureReader::awaitProofOf(std::span<const std::uint8_t> png) const
{
    const SharedPictureHead& h = head();
    for (;;) {
        const std::uint32_t wakes = h.wakes.load(std::memory_order_acquire);
        if (h.rows.load(std::memory_order_acquire) == kGivenUp)
            return false;
        if (h.streamHeld.load(std::memory_order_acquire) != kStreamAwaited)
            return provesStreamOf(png);
        system::awaitSharedWord(h.wakes, wakes, kWaitAtMostMicroseconds);
    }
}

bool SharedPictureReader::awaitPackersReleased() const
{
    const SharedPictureHead& h = head();
    for (;;) {
        const std::uint32_t state = h.packers.load(std::memory_order_acquire);
        if (state != kPackersHeld)
            return state == kPackersFree;
        system::awaitSharedWord(h.packers, state, kWaitAtMostMicroseconds);
    }
}

std::optional<std::uint32_t> SharedPictureReader::awaitMoreThan(std::uint32_t told) const
{
    const SharedPictureHead& h = head();
    for (;;) {
        const std::uint32_t wakes = h.wakes.load(std::memory_order_acquire);
        const std::uint32_t rows = h.rows.load(std::memory_order_acquire);
        if (rows == kGivenUp)
            return std::nullopt;
        if (rows > told)
            return rows;
        system::awaitSharedWord(h.wakes, wakes, kWaitAtMostMicroseconds);
    }
}

}  // namespace glyphmill::image
