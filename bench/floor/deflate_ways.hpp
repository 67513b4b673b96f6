#pragma once

#include <cstddef>

#include "platform/image/picture.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::bench {

// One entry's image data made three ways, each from the same rows filtered as the writer filters
// them: libdeflate pieces on the pool, joined by walking each piece's blocks to its last; the
// writer's own, zlib pieces on the pool each ended by a sync flush; and one libdeflate call for
// the whole entry on one thread. Milliseconds of wall and of processor time (all threads) and compressed
// bytes of each; the processor time says more than the wall where the machine is busy.
struct DeflateWays {
    double walkedMs = 0;
    double syncFlushedMs = 0;
    double wholeMs = 0;
    double walkedCpuMs = 0;
    double syncFlushedCpuMs = 0;
    double wholeCpuMs = 0;
    std::size_t walkedBytes = 0;
    std::size_t syncFlushedBytes = 0;
    std::size_t wholeBytes = 0;
};

DeflateWays timeDeflateWays(const image::Picture& entry, threads::WorkerPool& pool, std::size_t threads);

}  // namespace glyphmill::bench
