#include "core/parallel_for.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace fw {

void parallelFor(size_t count, size_t minChunk, const std::function<void(size_t, size_t)>& body) {
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t chunks = std::min(cores, count / std::max<size_t>(1, minChunk));
  if (chunks < 2) {
    if (count > 0) body(0, count);
    return;
  }
  const size_t step = (count + chunks - 1) / chunks;
  std::vector<std::thread> threads;
  threads.reserve(chunks - 1);
  for (size_t begin = step; begin < count; begin += step)
    threads.emplace_back(body, begin, std::min(count, begin + step));
  body(0, std::min(count, step));
  for (std::thread& thread : threads) thread.join();
}

}  // namespace fw
