#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/png_reader.hpp"
#include "platform/image/png_resize.hpp"
#include "platform/image/shared_picture.hpp"
#include "platform/threads/worker_threads.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `png` with a text chunk after its header: the same picture, other bytes.
Bytes withText(const Bytes& png, const std::string& text)
{
    std::vector<testing::RawChunk> chunks = testing::splitPngChunks(png);
    chunks.insert(chunks.begin() + 1, {"tEXt", Bytes(text.begin(), text.end())});
    return testing::joinPngChunks(chunks);
}

// The rows the room holds once its decode has told them all.
std::optional<Bytes> rowsOf(const SharedPictureReader& reader, std::size_t bytes)
{
    std::uint32_t told = 0;
    while (told < reader.height()) {
        const std::optional<std::uint32_t> rows = reader.awaitMoreThan(told);
        if (!rows)
            return std::nullopt;
        told = *rows;
    }
    return Bytes(reader.rgba(), reader.rgba() + bytes);
}

// Both layouts the room is made for hold exactly what the decoder makes of the file; the others
// are left to each resize's own decoder.
TEST(SharedPicture, HoldsTheDecodedRowsOfTheLayoutsItTakes)
{
    struct Case {
        const char* name;
        testing::PngLayout layout;
        bool shared;
    };
    for (const Case& c : std::vector<Case>{{"RGBA", {6, 8}, true},
                                           {"RGB", {2, 8}, true},
                                           {"palette", {3, 8}, false},
                                           {"16-bit RGBA", {6, 16}, false},
                                           {"interlaced RGBA", {6, 8, true}, false}}) {
        const Bytes png = testing::makePng(c.layout, 300, 203);
        std::optional<SharedPictureWriter> writer = SharedPictureWriter::create(png);
        ASSERT_EQ(writer.has_value(), c.shared) << c.name;
        if (!writer)
            continue;
        ASSERT_TRUE(writer->decode()) << c.name;
        const std::optional<SharedPictureReader> reader = SharedPictureReader::open(writer->descriptor(), png);
        ASSERT_TRUE(reader) << c.name;
        const Picture decoded = decodePng(png);
        EXPECT_EQ(rowsOf(*reader, decoded.rgba.size()), decoded.rgba) << c.name;
    }
}

// A resize uses a room only for the very bytes it read: a room of the same picture with other
// bytes, of another picture, or anything that is no room at all is turned down.
TEST(SharedPicture, IsTurnedDownForAnyOtherBytes)
{
    const Bytes png = testing::makePng({6, 8}, 300, 203);
    const Bytes sameLength = withText(png, "a");
    const Bytes otherByte = withText(png, "b");
    ASSERT_EQ(sameLength.size(), otherByte.size());
    std::optional<SharedPictureWriter> room = SharedPictureWriter::create(sameLength);
    ASSERT_TRUE(room);
    ASSERT_TRUE(room->decode());
    EXPECT_FALSE(SharedPictureReader::open(room->descriptor(), otherByte)) << "one byte apart";
    EXPECT_FALSE(SharedPictureReader::open(room->descriptor(), png)) << "the same picture without the text";
    EXPECT_FALSE(SharedPictureReader::open(room->descriptor(), testing::makePng({6, 8}, 203, 300))) << "another size";
    EXPECT_TRUE(SharedPictureReader::open(room->descriptor(), sameLength)) << "its own bytes";

    const testing::TempFolder folder;
    testing::writeFile(folder / "short", Bytes(100, 0));
    testing::writeFile(folder / "long", Bytes(8192, 0x5a));
    for (const char* name : {"short", "long"}) {
        const int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(SharedPictureReader::open(fd, png)) << name;
        ::close(fd);
    }
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_FALSE(SharedPictureReader::open(pipe[0], png)) << "a pipe";
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A resize that follows the room makes the same bytes as one that decodes the file, whether the
// rows come before it looks, while it waits (written by the decoding thread or by another beside
// it), or never (the decode there gives up, and it decodes the file itself).
TEST(SharedPicture, ResizedFromTheRoomAsFromTheFileHoweverTheDecodeGoes)
{
    enum class Decode { before, whileWaiting, copiedBeside, givenUp, givenUpWhileWaiting };
    const Bytes png = testing::makePng({6, 8}, 1024, 1024);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {{512, 512}, {16, 16}, {300, 77}};
    for (const std::size_t threads : {1u, 6u}) {
        for (const auto& [width, height] : sizes) {
            threads::WorkerPool alone(threads);
            PngWriteOptions options;
            options.threads = threads;
            const Bytes expected = decodeAndResizeToPng(png, "in.png", width, height, {}, options, alone);
            for (const Decode decode : {Decode::before, Decode::whileWaiting, Decode::copiedBeside, Decode::givenUp,
                                        Decode::givenUpWhileWaiting}) {
                std::optional<SharedPictureWriter> writer = SharedPictureWriter::create(png);
                ASSERT_TRUE(writer);
                const std::optional<SharedPictureReader> reader =
                    SharedPictureReader::open(writer->descriptor(), png);
                ASSERT_TRUE(reader);
                const bool givingUp = decode == Decode::givenUp || decode == Decode::givenUpWhileWaiting;
                const auto finish = [&] {
                    if (givingUp) {
                        writer->giveUp();
                    } else {
                        EXPECT_TRUE(writer->decode(decode == Decode::copiedBeside
                                                       ? SharedPictureWriter::Copying::beside
                                                       : SharedPictureWriter::Copying::byDecode));
                    }
                };
                std::thread later;
                if (decode == Decode::before || decode == Decode::givenUp)
                    finish();
                else
                    later = std::thread([&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(30));
                        finish();
                    });
                threads::WorkerPool pool(threads);
                EXPECT_EQ(decodeAndResizeToPng(png, "in.png", width, height, {}, options, pool, &*reader), expected)
                    << width << "x" << height << " on " << threads << " threads, case " << static_cast<int>(decode);
                if (later.joinable())
                    later.join();
            }
        }
    }
}

// The room stands for the decode of exactly its picture's image data, and only once that decode
// has gone through whole: not before, not once given up, not for data a byte apart.
TEST(SharedPicture, ProvesOnlyTheImageDataItDecodedWhole)
{
    const Bytes png = testing::makePng({6, 8}, 300, 203);
    std::optional<SharedPictureWriter> decoded = SharedPictureWriter::create(png);
    std::optional<SharedPictureWriter> givenUp = SharedPictureWriter::create(png);
    ASSERT_TRUE(decoded && givenUp);
    const std::optional<SharedPictureReader> reader = SharedPictureReader::open(decoded->descriptor(), png);
    const std::optional<SharedPictureReader> abandoned = SharedPictureReader::open(givenUp->descriptor(), png);
    ASSERT_TRUE(reader && abandoned);
    EXPECT_FALSE(reader->provesStreamOf(png)) << "before its decode";
    ASSERT_TRUE(decoded->decode());
    givenUp->giveUp();
    EXPECT_TRUE(reader->provesStreamOf(png));
    EXPECT_TRUE(reader->provesStreamOf(withText(png, "other chunks, the same data")));
    EXPECT_FALSE(reader->provesStreamOf(testing::withDamagedImageData(png)));
    EXPECT_FALSE(reader->provesStreamOf(testing::makePng({2, 8}, 300, 203))) << "another layout";
    EXPECT_FALSE(abandoned->provesStreamOf(png)) << "given up";
}

}  // namespace
}  // namespace glyphmill::image
