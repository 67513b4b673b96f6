#include "png_resize.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "decoded_rows.hpp"
#include "png_reader.hpp"
#include "resample.hpp"
#include "scratch_pages.hpp"

namespace glyphmill::image {
namespace {

// The source rows no piece still to be resized reads, given back to the system as the pieces
// are resized, and more threads let compress as room comes back: the compressors' room takes the
// place of the source's rather than adding to it. The pieces are resized in about the order they
// are handed out, so the rows go from the top. While the whole source is at hand, a third of the
// threads compress at once.
class SourceRelease {
public:
    SourceRelease(PngPieces& pieces, const AreaResize& resize, std::uint32_t sourceWidth, std::size_t threads)
        : pieces_(pieces), resize_(resize), sourceRowBytes_(std::size_t{sourceWidth} * 4), threads_(threads),
          resized_(pieces.count(), false)
    {
        pieces_.limitCompressing(std::max<std::size_t>(1, threads_ / 3));
    }

    // Piece `piece` is resized from the source rows at `source`; where they lie in room of their
    // own, what no other piece reads goes.
    void resized(std::size_t piece, const std::uint8_t* source, bool ownMapping)
    {
        std::size_t from = 0;
        std::size_t to = 0;
        {
            const std::lock_guard lock(mutex_);
            resized_[piece] = true;
            while (done_ < resized_.size() && resized_[done_])
                ++done_;
            if (!ownMapping || done_ == resized_.size())
                return;  // the last pieces' rows go with the source, at once
            // The pieces from done_ on read from the row before the first of theirs.
            const std::uint32_t first = pieces_.firstRow(done_);
            const std::size_t keep = resize_.firstSourceRow(first == 0 ? 0 : first - 1) * sourceRowBytes_;
            if (keep <= released_)
                return;
            from = std::exchange(released_, keep);
            to = keep;
            // under the lock, so that the limit only grows
            pieces_.limitCompressing(
                std::min(threads_, std::max<std::size_t>(1, threads_ / 3) + keep / pieces_.compressingRoom()));
        }
        ScratchPages::release(source + from, to - from);
    }

private:
    PngPieces& pieces_;
    const AreaResize& resize_;
    std::size_t sourceRowBytes_;
    std::size_t threads_;
    std::mutex mutex_;
    std::vector<bool> resized_;
    std::size_t done_ = 0;
    std::size_t released_ = 0;  // bytes from the top
};

// Tells the rows of `shared` to the pieces as they come; false, having told none, where its
// decode gave up first. The file's bytes, kept until then in case, go with the first rows. Rows
// may be given back once resized: the room keeps its own copy for the other processes.
bool relaySharedRows(const SharedPictureReader& shared, DecodedRows& decoded, std::vector<std::uint8_t>& bytes)
{
    std::uint32_t told = 0;
    while (told < shared.height()) {
        const std::optional<std::uint32_t> rows = shared.awaitMoreThan(told);
        if (!rows) {
            if (told == 0)
                return false;
            decoded.giveUp();
            throw std::runtime_error("the shared source picture was given up after some of its rows");
        }
        if (told == 0)
            std::vector<std::uint8_t>().swap(bytes);
        told = std::min(*rows, shared.height());
        decoded.reach(shared.rgba(), told, true);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> decodeAndResizeToPng(std::vector<std::uint8_t> bytes, const std::filesystem::path& file,
                                               std::uint32_t width, std::uint32_t height,
                                               std::span<const PngChunk> extraChunks, const PngWriteOptions& options,
                                               threads::WorkerPool& pool, const SharedPictureReader* shared)
{
    // Every refusal the decode makes before it builds anything comes before the resize's own room.
    const PngHeader header = admitPng(bytes, file);
    const AreaResize resize(header.width, header.height, width, height);
    PngPieces pieces(width, height, options);

    DecodedRows decoded;
    const auto awaitSourceRows = [&decoded](std::uint32_t count) {
        const std::uint8_t* rows = decoded.waitFor(count);
        if (!rows)
            throw std::runtime_error("the source picture was not decoded");
        return rows;
    };
    SourceRelease release(pieces, resize, header.width, options.threads);
    // Each piece of the output is resized behind the decoder and compressed at once, on
    // whichever thread takes it, while its rows are still in that processor's cache.
    const std::function<void(std::size_t)> makePiece = [&](std::size_t piece) {
        pieces.make(piece, [&](std::uint8_t* room, std::uint32_t first, std::uint32_t end) {
            const std::uint8_t* source = awaitSourceRows(resize.sourceRowsFor(first + 1));
            resize.resizeRows(source, first, end, room, awaitSourceRows);
            release.resized(piece, source, decoded.inOwnMapping());
        });
    };
    pool.start(pieces.count(), makePiece);
    {
        std::optional<DecodedPicture> source;
        try {
            if (!shared || !relaySharedRows(*shared, decoded, bytes))
                source.emplace(decodePng(std::move(bytes), file, decoded));
        } catch (...) {
            // The pieces have been told the source is given up; the decode's failure is the one told.
            try {
                pool.finish();
            } catch (...) {
            }
            throw;
        }
        pool.finish();
    }
    return pieces.png(extraChunks);
}

}  // namespace glyphmill::image
