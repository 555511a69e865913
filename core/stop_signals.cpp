// The handler and the sections meet through two process-wide atomics: the
// handler sets stopping and then waits for the count of threads inside a
// section to fall to 0; a thread counts itself in and then reads stopping.
// With sequentially consistent order one of them always sees the other: a
// thread that counted itself in is waited for, and one that sees stopping
// counts itself out and parks.
#include "core/stop_signals.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/temp_files.h"

namespace fw {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// How long the handler waits for the sections in progress: each takes a
// few system calls, so only a thread stuck in one lasts this long.
constexpr long kWaitStepNanoseconds = 1000000;
constexpr int kWaitSteps = 3000;

std::atomic<bool> stopping{false};
// The notice line the handler writes, set before the handler is installed.
char notice[kMaxStopNoticeBytes + 1];
size_t noticeSize = 0;
std::atomic<int> threadsInSections{0};
thread_local int sectionDepth = 0;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler needs lock-free atomics");

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// Never returns: the thread waits, its stop signals blocked, for the
// handler on another thread to end the process.
[[noreturn]] void parkUntilTheProcessEnds() {
  for (;;) ::pause();
}

void waitForSectionsToEnd() {
  const timespec step{0, kWaitStepNanoseconds};
  for (int i = 0; i < kWaitSteps && threadsInSections.load() != 0; ++i) ::nanosleep(&step, nullptr);
}

// The first stop signal says at once that the process is stopping; a
// second one, taken by another thread while the first is handled, waits for
// the first to end the process.
void onStopSignal(int signal) {
  if (stopping.exchange(true)) parkUntilTheProcessEnds();
  if (noticeSize > 0) (void)::write(STDERR_FILENO, notice, noticeSize);
  waitForSectionsToEnd();
  removeRecordedTemporaryFiles();
  // The signal is blocked while its handler runs: raised with the default
  // action, it ends the process as soon as the handler returns.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  raise(signal);
}

// Keeps the notice, cut to its room, as a line in a buffer of its own: the
// handler writes it with one write(2).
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
  if (!stopping.load()) return;
  threadsInSections.fetch_sub(1);
  parkUntilTheProcessEnds();
}

StopDeferral::~StopDeferral() {
  if (--sectionDepth == 0) threadsInSections.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

void removeTemporaryFilesOnStop(const char* stopNotice) {
  keepNotice(stopNotice);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  action.sa_mask = stopSignalSet();
  for (int signal : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool stopRequested() {
  return stopping.load();
}

}  // namespace fw
