#pragma once

#include <cstddef>
#include <functional>

namespace glyphmill::threads {

// The processors this thread may run on (its affinity mask, not the machine's count), at least 1.
std::size_t availableProcessors();

// Calls work(i) once for every i below `count`, on up to `threads` threads counting the calling
// one, which takes part. Indices are handed out in order. If calls throw, the exception of the
// lowest failing index is rethrown once every call has returned; no index starts after a failure
// is known. With one thread it is a plain loop on the calling thread.
void forEachIndex(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

}  // namespace glyphmill::threads
