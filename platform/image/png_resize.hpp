#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/threads/worker_threads.hpp"
#include "png_chunks.hpp"
#include "png_writer.hpp"
#include "shared_picture.hpp"

namespace glyphmill::image {

// Decodes the PNG `bytes` (read from `file`, which messages name) and makes it width × height,
// as an 8-bit RGBA PNG with `extraChunks`: byte for byte
// encodePng(resizeByArea(decodePng(bytes, file), width, height), extraChunks, options), made on
// the pool's threads. Each compressed piece of the output is resized and compressed while the
// decoder goes on, following behind the rows it has unfiltered where the fast reader reads the
// file; the bytes go once inflated. options.threads, the pool's count, bounds how many threads
// compress at once: a third while the whole source is at hand, more as its rows are given back.
// Throws what decodePng throws, and the writer's ImageError. Where `shared` holds the picture of
// `bytes`, the pieces follow its rows instead, and the bytes are decoded here only if its decode
// gives up.
std::vector<std::uint8_t> decodeAndResizeToPng(std::vector<std::uint8_t> bytes, const std::filesystem::path& file,
                                               std::uint32_t width, std::uint32_t height,
                                               std::span<const PngChunk> extraChunks, const PngWriteOptions& options,
                                               threads::WorkerPool& pool,
                                               const SharedPictureReader* shared = nullptr);

}  // namespace glyphmill::image
