#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace fwrun {

// A fixed set of worker threads taking tasks in the order they were given.
// The caller bounds how many tasks it keeps queued. Destroying the pool
// drops the tasks not yet started (their futures report a broken promise)
// and waits for the running ones.
class TaskPool {
 public:
  explicit TaskPool(size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the call; its result or exception arrives through the future.
  template <typename F>
  std::future<std::invoke_result_t<F>> submit(F task) {
    auto packaged =
        std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(task));
    std::future<std::invoke_result_t<F>> result = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return result;
  }

 private:
  void enqueue(std::function<void()> task);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Worker threads for the batch: the CPUs it may use (its affinity mask)
// left beside the GL thread, at least two and at most four (more only adds
// files held in memory).
size_t batchWorkerCount();

}  // namespace fwrun
