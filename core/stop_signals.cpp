// The handler and the sections meet through process-wide atomics: the
// handler sets stopping and then waits for the count of threads in a
// section's disk steps to fall to 0, and then for the count of threads in a
// section at all; a thread counts itself in and then reads stopping. With
// sequentially consistent order one of them always sees the other: a
// thread that counted itself in is waited for, and one that sees stopping
// counts itself out and parks. A thread is counted on the disk from the
// start of its outermost section to its end, except inside a line output.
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

constexpr std::chrono::nanoseconds kWaitStep{1000000};

std::atomic<bool> stopping{false};
// The notice line the handler writes, and the steps it waits for line
// outputs, set before the handler is installed.
char notice[kMaxStopNoticeBytes + 1];
size_t noticeSize = 0;
long lineWaitSteps = kStopLineWait / kWaitStep;
std::atomic<int> threadsInSections{0};
std::atomic<int> threadsOnDisk{0};
thread_local int sectionDepth = 0;
thread_local int lineDepth = 0;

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

// However long the disk takes, a file being put in place is let finish:
// removing the names then could remove the file itself (a rename over a
// reservation) or leave it in place without its line.
void waitForDiskSteps() {
  while (threadsOnDisk.load() != 0) waitStep();
}

// The lines are waited for only so long; a thread back on the disk
// meanwhile is waited for without limit.
void waitForLineOutputs() {
  long waited = 0;
  while (threadsInSections.load() != 0) {
    if (threadsOnDisk.load() == 0 && waited++ >= lineWaitSteps) return;
    waitStep();
  }
}

// The first stop signal says at once that the process is stopping; a
// second one, taken by another thread while the first is handled, waits for
// the first to end the process, having closed the temporary files its own
// thread was writing, which the first waits for.
void onStopSignal(int signal) {
  if (stopping.exchange(true)) {
    closeThisThreadsTemporaryFiles();
    parkUntilTheProcessEnds();
  }
  if (noticeSize > 0) (void)::write(STDERR_FILENO, notice, noticeSize);
  waitForDiskSteps();
  waitForLineOutputs();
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
  threadsOnDisk.fetch_add(1);
  if (stopping.load()) leaveAndPark();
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
  if (stopping.load()) leaveAndPark();
}

void removeTemporaryFilesOnStop(const char* stopNotice, std::chrono::milliseconds lineWait) {
  keepNotice(stopNotice);
  lineWaitSteps = std::max<long>(0, static_cast<long>(lineWait / kWaitStep));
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

bool stopInterruptsThisThread() {
  return sectionDepth == 0 && stopping.load();
}

}  // namespace fw
