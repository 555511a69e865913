/*
 * Worker threads share a mutex-guarded deque: enqueue appends and wakes one worker, each worker
 * runs its task outside the lock, and the destructor clears the queue, wakes all and joins.
 */
#include "cli/task_pool.h"

#include <algorithm>

#include "core/cpu_count.h"

namespace fwrun {

TaskPool::TaskPool(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TaskPool::enqueue(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

size_t batchWorkerCount() {
  const size_t cores = fw::usableCpuCount();
  // For example, 8 CPUs give 7, clamped to 4; 1 or 2 CPUs give 1, raised to 2.
  return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 2, 4);
}

}  // namespace fwrun
