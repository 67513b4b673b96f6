#pragma once

namespace glyphmill::threads {

// For a short-lived tool program that makes and drops buffers of megabytes: serves them from a
// heap laid on 2 MiB pages where the system grants those on request, and keeps what is freed
// for the next buffer instead of handing it back, so a buffer costs a few page faults rather
// than one per 4 KiB. Every thread shares that heap. Call first thing in main, before any
// thread starts; where the C library or the system does not allow it, nothing changes.
void useLargePagesForTheHeap() noexcept;

}  // namespace glyphmill::threads
