/*
 * Sets glibc's malloc options for the batch heap policy.
 */
#include "core/batch_memory.h"

#include <malloc.h>

#include <climits>

namespace fw {

void useBatchMemoryPolicy() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace fw
