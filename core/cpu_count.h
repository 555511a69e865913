#pragma once

#include <cstddef>

namespace fw {

// The CPUs the calling thread may run on: those of its affinity mask, so a
// program started under taskset or in a container limited to some CPUs
// counts only those. Every CPU of the machine where the mask cannot be
// read; at least one.
size_t usableCpuCount();

}  // namespace fw
