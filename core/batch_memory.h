#pragma once

namespace fw {

// The heap of a program that makes the same large buffers over and over
// (the batch exporter), set once at start before any thread is made: all
// threads allocate from one heap, large blocks come from it too instead of
// mappings of their own, and freed memory is not handed back on its own.
// So memory that one thread frees (a decoded source, a read-back map, an
// encoder's buffer) is found again by whichever thread asks next, and after
// the first files a batch of one size faults in, zeroes and returns no
// fresh pages for them. A caller that changes sizes returns what is free
// with malloc_trim, as the batch runner does when the size changes.
void useBatchMemoryPolicy();

}  // namespace fw
