#pragma once

#include <cstddef>

#include "platform/image/picture.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::bench {

// One entry's image data made three ways, each from the same rows filtered as the writer filters
// them: the writer's own (libdeflate pieces on the pool, joined by walking each piece's blocks),
// zlib pieces on the pool each ended by a sync flush, and one libdeflate call for the whole
// entry on one thread. Milliseconds and compressed bytes of each.
struct DeflateWays {
    double walkedMs = 0;
    double syncFlushedMs = 0;
    double wholeMs = 0;
    std::size_t walkedBytes = 0;
    std::size_t syncFlushedBytes = 0;
    std::size_t wholeBytes = 0;
};

DeflateWays timeDeflateWays(const image::Picture& entry, threads::WorkerPool& pool, std::size_t threads);

}  // namespace glyphmill::bench
