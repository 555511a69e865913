// The handler only begins a stop: it sets the state to stopping and wakes
// the stop thread, then returns, so that the thread it interrupted goes on
// and lets go of whatever it holds (a lock that a section in progress may
// wait for). The stop thread, which holds nothing, has the notice written,
// does the waiting and ends the process. The notice is written by a thread
// of its own, which may wait in that write for ever (a standard error that
// is a full pipe nobody reads): the stop waits for it only as long as for
// the line outputs.
//
// The stop thread and the sections meet through process-wide atomics: it
// waits for the count of threads in a section's disk steps to fall to 0,
// and then for the count of threads in a section at all; a thread counts
// itself in and then reads stopping, which the handler set. With
// sequentially consistent order one of them always sees the other: a
// thread that counted itself in is waited for, and one that sees stopping
// counts itself out and parks. A thread is counted on the disk from the
// start of its outermost section to its end, except inside a line output.
//
// A program that ends on its own claims the end by the same state: once
// claimed, a stop signal does nothing, and once a stop has begun, the end
// cannot be claimed, so a program that wrote the notice ends by the signal.
#include "core/stop_signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "core/temp_files.h"

namespace fw {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// How often a stop looks again at what it waits for.
constexpr std::chrono::nanoseconds kWaitStep{1000000};

// Running, then either stopping (a stop signal came first) or ending (the
// program claimed its own end first); it changes once.
enum State : int { kRunning, kStopping, kEnding };
std::atomic<int> state{kRunning};
std::atomic<int> stopSignal{0};
// The notice line the handler writes, and how long the stop waits for
// line outputs, set before the handler is installed.
char notice[kMaxStopNoticeBytes + 1];
size_t noticeSize = 0;
std::chrono::nanoseconds lineWait = kStopLineWait;
// Posted by the handler (sem_post is async-signal-safe) for the stop thread.
sem_t stopBegun;
// Posted by the stop thread for the notice thread, which then writes the
// notice and sets noticeOut.
sem_t noticeWanted;
std::atomic<bool> noticeOut{false};
std::atomic<int> threadsInSections{0};
std::atomic<int> threadsOnDisk{0};
thread_local int sectionDepth = 0;
thread_local int lineDepth = 0;
// The work a stop finishes, while a StopCompletion is registered.
std::mutex completionMutex;
const std::function<void()>* completionDisk = nullptr;
const std::function<void()>* completionLines = nullptr;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler needs lock-free atomics");

bool stopping() {
  return state.load() == kStopping;
}

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// Never returns: the thread waits, its stop signals blocked, for the stop
// thread to end the process.
[[noreturn]] void parkUntilTheProcessEnds() {
  for (;;) ::pause();
}

// Leaves the outermost section, as counted, without running the rest of
// it: a stop has begun.
[[noreturn]] void leaveAndPark() {
  threadsOnDisk.fetch_sub(1);
  threadsInSections.fetch_sub(1);
  parkUntilTheProcessEnds();
}

void waitStep() {
  const timespec step{0, static_cast<long>(kWaitStep.count())};
  ::nanosleep(&step, nullptr);
}

// The limit of a stop's waits for the lines and the notice: one deadline on
// the steady clock, the line wait after the moment the stop began. The disk
// is waited for without limit, and the time that takes moves the deadline
// on, so that the lines of a map put in place on a slow disk still have
// their wait. Sleeps may last far longer than asked (a timer slack that
// the process inherited), so the limit is the clock's, not a count of
// sleeps.
class StopDeadline {
 public:
  explicit StopDeadline(std::chrono::nanoseconds limit)
      : deadline_(std::chrono::steady_clock::now() + limit) {}

  // Runs work on the disk, however long it takes.
  template <typename Work>
  void runWithoutLimit(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    deadline_ += std::chrono::steady_clock::now() - start;
  }

  // Waits until done() holds or the deadline has passed; whether it holds.
  template <typename Done>
  bool waitUntil(Done done) const {
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline_) return false;
      waitStep();
    }
    return true;
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
};

// However long the disk takes, a file being put in place is let finish:
// removing the names then could remove the file itself (a rename over a
// reservation) or leave it in place without its line.
void waitForDiskSteps(StopDeadline& deadline) {
  deadline.runWithoutLimit([] {
    while (threadsOnDisk.load() != 0) waitStep();
  });
}

// The lines are waited for until the deadline; a thread back on the disk
// meanwhile is waited for without limit.
void waitForLineOutputs(StopDeadline& deadline) {
  while (threadsInSections.load() != 0) {
    waitForDiskSteps(deadline);
    const bool linesOrDisk = deadline.waitUntil(
        [] { return threadsInSections.load() == 0 || threadsOnDisk.load() != 0; });
    if (!linesOrDisk) return;
  }
}

// The notice is waited for until the deadline at most.
void waitForTheNotice(const StopDeadline& deadline) {
  if (noticeSize == 0) return;
  deadline.waitUntil([] { return noticeOut.load(); });
}

// The line part of the work held back, on a thread of its own.
void* writeHeldLines(void* lines) {
  try {
    (*static_cast<const std::function<void()>*>(lines))();
  } catch (...) {
  }
  threadsInSections.fetch_sub(1);
  return nullptr;
}

// The work held back, if any: its disk part here, however long it takes,
// and its line part on a thread of its own, counted as a section outside
// its disk steps so that the wait for line outputs bounds it too. Its owner
// stays once a stop has begun, so the work's state does too. The thread is
// made without the C++ allocator, so that a stop that comes while memory
// is out still prints the lines of the maps it keeps.
void finishHeldWork(StopDeadline& deadline) {
  const std::lock_guard<std::mutex> lock(completionMutex);
  if (completionDisk == nullptr) return;
  bool finished = true;
  deadline.runWithoutLimit([&finished] {
    try {
      (*completionDisk)();
    } catch (...) {
      finished = false;
    }
  });
  // The lines of what the disk part could not finish are not printed.
  if (!finished) return;
  threadsInSections.fetch_add(1);
  pthread_t thread;
  auto* lines = const_cast<std::function<void()>*>(completionLines);
  if (pthread_create(&thread, nullptr, writeHeldLines, lines) != 0)
    threadsInSections.fetch_sub(1);
  else
    pthread_detach(thread);
}

// Ends the process by the signal as it would have ended without the
// handler.
[[noreturn]] void endBySignal(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  parkUntilTheProcessEnds();
}

// The stop thread: once a stop has begun, it has the notice written, waits
// for the sections in progress, finishes the work held back (the line
// outputs, its lines and the notice a while at most), removes the recorded
// temporary files once none is open, and ends the process.
[[noreturn]] void carryOutTheStop() {
  while (sem_wait(&stopBegun) != 0) {
  }
  StopDeadline deadline(lineWait);
  if (noticeSize > 0) sem_post(&noticeWanted);
  waitForDiskSteps(deadline);
  finishHeldWork(deadline);
  waitForLineOutputs(deadline);
  waitForTheNotice(deadline);
  removeRecordedTemporaryFiles();
  endBySignal(stopSignal.load());
}

// The notice thread: once a stop has begun, writes the notice line to
// standard error, however long that write waits.
void writeTheNotice() {
  while (sem_wait(&noticeWanted) != 0) {
  }
  size_t written = 0;
  while (written < noticeSize) {
    const ssize_t n = ::write(STDERR_FILENO, notice + written, noticeSize - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  noticeOut.store(true);
}

// The first stop signal begins the stop, unless the program has claimed
// its own end; a further one does nothing more.
void onStopSignal(int signal) {
  int expected = kRunning;
  if (!state.compare_exchange_strong(expected, kStopping)) return;
  const int savedErrno = errno;
  stopSignal.store(signal);
  sem_post(&stopBegun);
  errno = savedErrno;
}

// Starts a thread with the signal mask given, detached.
void startThread(void (*body)(), const sigset_t& mask) {
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &mask, &saved);
  std::thread(body).detach();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The stop thread takes no signal but the stop signals, so that one of
// those always has a thread that holds nothing to be handled on; the
// notice thread takes none.
void startStopThreads() {
  sem_init(&stopBegun, 0, 0);
  sigset_t allButStops;
  sigfillset(&allButStops);
  for (int signal : kStopSignals) sigdelset(&allButStops, signal);
  startThread(carryOutTheStop, allButStops);
  if (noticeSize == 0) return;
  sem_init(&noticeWanted, 0, 0);
  sigset_t all;
  sigfillset(&all);
  startThread(writeTheNotice, all);
}

// Keeps the notice, cut to its room, as a line in a buffer of its own.
void keepNotice(const char* text) {
  if (text == nullptr || *text == '\0') return;
  const size_t size = std::min<size_t>(std::strlen(text), kMaxStopNoticeBytes);
  std::memcpy(notice, text, size);
  notice[size] = '\n';
  noticeSize = size + 1;
}

}  // namespace

StopDeferral::StopDeferral() {
  const sigset_t stopSet = stopSignalSet();
  pthread_sigmask(SIG_BLOCK, &stopSet, &savedMask_);
  if (sectionDepth++ > 0) return;
  threadsInSections.fetch_add(1);
  threadsOnDisk.fetch_add(1);
  if (stopping()) leaveAndPark();
}

StopDeferral::~StopDeferral() {
  if (--sectionDepth == 0) {
    threadsOnDisk.fetch_sub(1);
    threadsInSections.fetch_sub(1);
  }
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

LineOutput::LineOutput() : inSection_(sectionDepth > 0) {
  if (inSection_ && lineDepth++ == 0) threadsOnDisk.fetch_sub(1);
}

LineOutput::~LineOutput() {
  if (!inSection_ || --lineDepth > 0) return;
  threadsOnDisk.fetch_add(1);
  if (stopping()) leaveAndPark();
}

void removeTemporaryFilesOnStop(const char* stopNotice, std::chrono::milliseconds wait) {
  static std::once_flag installed;
  std::call_once(installed, [&] {
    keepNotice(stopNotice);
    lineWait = std::max(std::chrono::nanoseconds{0}, std::chrono::nanoseconds{wait});
    startStopThreads();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_mask = stopSignalSet();
    // The interrupted thread goes on: its calls are restarted, not failed.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaction(signal, &action, nullptr);
    }
  });
}

StopCompletion::StopCompletion(std::function<void()> disk, std::function<void()> lines)
    : disk_(std::move(disk)), lines_(std::move(lines)) {
  const std::lock_guard<std::mutex> lock(completionMutex);
  completionDisk = &disk_;
  completionLines = &lines_;
}

StopCompletion::~StopCompletion() {
  std::unique_lock<std::mutex> lock(completionMutex);
  if (stopping()) {
    lock.unlock();
    parkUntilTheProcessEnds();
  }
  completionDisk = nullptr;
  completionLines = nullptr;
}

bool stopRequested() {
  return stopping();
}

bool stopInterruptsThisThread() {
  return sectionDepth == 0 && stopping();
}

void waitForAStopInProgress() {
  int expected = kRunning;
  if (!state.compare_exchange_strong(expected, kEnding) && expected == kStopping)
    parkUntilTheProcessEnds();
}

}  // namespace fw
