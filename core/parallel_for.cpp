#include "core/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cpu_count.h"

namespace fw {

namespace {

// One call's ranges. Every thread, the caller's included, takes the next
// range not yet taken until none is left, so the caller never waits for a
// helper thread that has not started yet (on a busy machine it may wait
// long for a core): it does that range itself and waits only for ranges
// that are running. Helpers that start late find nothing to do and end.
// Ranges of the rounded-up step can cover the count in fewer than the
// chunks asked for (10 in 8 chunks is 5 ranges of 2); only those are made,
// none empty.
class Ranges {
 public:
  Ranges(size_t count, size_t chunks, const std::function<void(size_t, size_t)>& body)
      : count_(count),
        step_((count + chunks - 1) / chunks),
        chunks_((count + step_ - 1) / step_),
        body_(&body) {}

  size_t chunks() const { return chunks_; }

  // Runs ranges until none is left to take.
  void work() {
    for (size_t chunk; (chunk = next_.fetch_add(1)) < chunks_;) {
      const size_t begin = chunk * step_;
      (*body_)(begin, std::min(count_, begin + step_));
      std::lock_guard<std::mutex> lock(mutex_);
      if (++finished_ == chunks_) allFinished_.notify_all();
    }
  }

  void waitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    allFinished_.wait(lock, [this] { return finished_ == chunks_; });
  }

 private:
  const size_t count_;
  const size_t step_;
  const size_t chunks_;
  // Called only for a range taken, and every range is taken before the
  // call that owns the body returns.
  const std::function<void(size_t, size_t)>* body_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable allFinished_;
  size_t finished_ = 0;
};

}  // namespace

void parallelFor(size_t count, size_t minChunk, const std::function<void(size_t, size_t)>& body) {
  // A count too small to split runs here without asking for the CPUs.
  const size_t mostChunks = count / std::max<size_t>(1, minChunk);
  const size_t chunks = mostChunks < 2 ? 1 : std::min(mostChunks, usableCpuCount());
  if (chunks < 2) {
    if (count > 0) body(0, count);
    return;
  }
  const auto ranges = std::make_shared<Ranges>(count, chunks, body);
  // Without a thread to spare the caller takes the ranges itself.
  try {
    for (size_t helper = 1; helper < ranges->chunks(); ++helper)
      std::thread([ranges] { ranges->work(); }).detach();
  } catch (const std::system_error&) {
  }
  ranges->work();
  ranges->waitForAll();
}

}  // namespace fw
