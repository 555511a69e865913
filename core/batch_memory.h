#pragma once

#include <cstddef>

namespace fw {

// The heap of a program that makes the same large buffers over and over
// (the batch exporter): called once at start, before any thread is made.
// - All threads allocate from one heap, so memory one thread frees is found
//   again by whichever thread asks next, and large blocks come from that
//   heap too instead of mappings of their own: freed memory stays in the
//   process and is used again without fresh pages being faulted in, zeroed
//   and handed back for every file.
// - The heap reserves kBatchHeapReserve of address space up front, advised
//   as huge pages, so that large buffers and the GL driver's textures take
//   one page fault and one TLB entry per 2 MiB instead of 512.
// Pixel buffers have a pool of their own (pixel_memory.h). In a sanitizer
// build, whose allocator replaces the heap, this does nothing.
void useBatchMemoryPolicy();

constexpr size_t kBatchHeapReserve = size_t{1} << 30;

}  // namespace fw
