#pragma once

#include <cstddef>
#include <functional>

namespace fw {

// Runs body(begin, end) over consecutive non-empty ranges that together
// cover [0, count), on up to one thread per CPU the caller may run on (its
// affinity mask); a count below two chunks runs on
// the calling thread in one call. The calling thread takes ranges too and
// waits only for ranges that other threads are running, never for a thread
// that has not started. The body must not throw and must only write what
// its own range owns.
void parallelFor(size_t count, size_t minChunk, const std::function<void(size_t, size_t)>& body);

}  // namespace fw
