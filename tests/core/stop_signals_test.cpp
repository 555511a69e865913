// The stop handler and the sections that hold it off. Every stop runs in a
// child process (a death test) with a watchdog alarm: a child that does not
// end by its stop signal ends by SIGALRM and fails the test.
#include "core/stop_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/file_bytes.h"
#include "core/temp_files.h"
#include "tests/core/stop_test_threads.h"
#include "tests/core/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr unsigned kWatchdogSeconds = 30;
// The wait for line outputs in the tests that reach it, and a disk step
// well beyond it.
constexpr std::chrono::milliseconds kShortLineWait{100};
constexpr std::chrono::milliseconds kSlowDiskStep = 10 * kShortLineWait;
// A line wait far beyond the watchdog.
constexpr std::chrono::milliseconds kLongLineWait{600000};

sigset_t currentMask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

bool stopSignalsBlocked() {
  const sigset_t mask = currentMask();
  for (int signal : kStopSignals)
    if (sigismember(&mask, signal) != 1) return false;
  return true;
}

using fwtest::startSignalTaker;
using fwtest::waitForStopToBegin;
using fwtest::waitForTheEnd;

using StopSignals = fwtest::TempFolderTest;

// The line of a map put in place.
constexpr char kMapLine[] = "wrote placed.png\n";

// Inside a line output: begins a stop, waits until it has begun and, after
// the time the line takes, writes the map's line to the descriptor.
void stopThenWriteTheLine(int fd, std::chrono::milliseconds lineTakes = {}) {
  ::kill(::getpid(), SIGTERM);
  waitForStopToBegin();
  std::this_thread::sleep_for(lineTakes);
  (void)::write(fd, kMapLine, sizeof kMapLine - 1);
}

TEST_F(StopSignals, ASectionHoldsTheStopSignalsOffItsThreadUntilItEnds) {
  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGUSR1);
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &before, &saved);
  {
    fw::StopDeferral outer;
    EXPECT_TRUE(stopSignalsBlocked());
    {
      fw::StopDeferral inner;
      EXPECT_TRUE(stopSignalsBlocked());
    }
    EXPECT_TRUE(stopSignalsBlocked()) << "the inner section ended the outer one";
  }
  const sigset_t after = currentMask();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// A stop removes the recorded temporary files, and only those, and ends the
// process by its signal.
TEST_F(StopSignals, AStopRemovesTheRecordedTemporariesAndEndsByItsSignal) {
  for (const int signal : kStopSignals) {
    const fs::path recorded = folder_ / ".map.png.tmp-recorded";
    const fs::path other = folder_ / "map.png";
    EXPECT_EXIT(
        {
          ::alarm(kWatchdogSeconds);
          fw::removeTemporaryFilesOnStop();
          std::ofstream(other) << "kept";
          {
            fw::StopDeferral section;
            fw::recordTemporaryFile(recorded.c_str());
            std::ofstream(recorded) << "partial";
            ::raise(signal);
          }
          waitForTheEnd();
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_FALSE(fs::exists(recorded)) << signal;
    EXPECT_TRUE(fs::exists(other)) << signal;
    fs::remove(other);
  }
}

// The stop comes while a section is in progress and is taken by another
// thread: the stop waits for the section, in which a nested section
// still runs, before it removes the temporaries and ends the process.
TEST_F(StopSignals, AStopWaitsForTheSectionInProgress) {
  const fs::path recorded = folder_ / ".map.png.tmp-recorded";
  const fs::path placed = folder_ / "placed.png";
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop();
        startSignalTaker();
        {
          fw::StopDeferral section;
          fw::recordTemporaryFile(recorded.c_str());
          std::ofstream(recorded) << "partial";
          ::kill(::getpid(), SIGTERM);
          waitForStopToBegin();
          fw::StopDeferral nested;
          fw::writeFileBytes(placed, {'w', 'h', 'o', 'l', 'e'});
        }
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fs::exists(recorded));
  EXPECT_EQ(fw::readFileBytes(placed), (std::vector<uint8_t>{'w', 'h', 'o', 'l', 'e'}));
}

// However long a section's disk steps take (a rename or a folder flush on
// a slow disk), the stop waits for them: far beyond the wait for lines.
TEST_F(StopSignals, AStopWaitsForADiskStepHoweverLongItTakes) {
  const fs::path placed = folder_ / "placed.png";
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop(nullptr, kShortLineWait);
        startSignalTaker();
        {
          fw::StopDeferral section;
          ::kill(::getpid(), SIGTERM);
          waitForStopToBegin();
          std::this_thread::sleep_for(kSlowDiskStep);
          fw::writeFileBytes(placed, {'s', 'l', 'o', 'w'});
        }
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(fw::readFileBytes(placed), (std::vector<uint8_t>{'s', 'l', 'o', 'w'}));
}

// A stop taken by a thread that holds what a section in progress waits for
// (a lock, such as the allocator's) lets that thread go on: the section
// ends, and then the process.
TEST_F(StopSignals, AStopTakenByAThreadHoldingALockLetsTheSectionFinish) {
  const fs::path placed = folder_ / "placed.png";
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop();
        std::mutex lock;
        std::atomic<bool> inSection{false};
        std::atomic<bool> held{false};
        std::thread holder([&] {
          while (!inSection) std::this_thread::yield();
          const std::lock_guard<std::mutex> guard(lock);
          held = true;
          ::raise(SIGTERM);
        });
        {
          fw::StopDeferral section;
          inSection = true;
          while (!held) std::this_thread::yield();
          const std::lock_guard<std::mutex> guard(lock);
          fw::writeFileBytes(placed, {'o', 'k'});
        }
        holder.join();
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(fw::readFileBytes(placed), (std::vector<uint8_t>{'o', 'k'}));
}

// A thread that enters a section once the stop has begun creates nothing;
// the line output in progress that waits for it never ends, and the
// stop gives up on it after its while and ends the process all the
// same.
TEST_F(StopSignals, AThreadEnteringASectionOnceAStopBeganCreatesNothing) {
  const fs::path late = folder_ / "late.png";
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop(nullptr, kShortLineWait);
        startSignalTaker();
        fw::StopDeferral section;
        fw::LineOutput line;
        ::kill(::getpid(), SIGTERM);
        waitForStopToBegin();
        std::thread([&late] {
          fw::StopDeferral lateSection;
          std::ofstream(late) << "late";
        }).join();
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fs::exists(late));
}

// A line output that ends once the stop has begun has its line out, and
// its thread goes no further: the rest of its section never runs.
TEST_F(StopSignals, AThreadGoesNoFurtherThanTheLineOutputItEndsOnceAStopBegan) {
  const fs::path after = folder_ / "after.png";
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop();
        startSignalTaker();
        {
          fw::StopDeferral section;
          {
            fw::LineOutput line;
            stopThenWriteTheLine(STDERR_FILENO);
          }
          std::ofstream(after) << "after";
        }
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM), ::testing::Eq(std::string(kMapLine)));
  EXPECT_FALSE(fs::exists(after));
}

// A line output in progress when a stop begins is waited for up to the
// line wait: a line that takes a while to write (a slow terminal) is out
// before the process ends, beside its map; one that takes longer than the
// wait is cut off, and the map stays without it.
TEST_F(StopSignals, AStopWaitsForALineOutputUpToTheLineWait) {
  struct Case {
    const char* what;
    std::chrono::milliseconds lineTakes, lineWait;
    bool lineOut;
  };
  const Case cases[] = {
      {"a slow line", std::chrono::milliseconds{300}, fw::kStopLineWait, true},
      {"a line beyond the wait", kSlowDiskStep, kShortLineWait, false},
  };
  const fs::path placed = folder_ / "placed.png";
  const std::vector<uint8_t> map = {'m', 'a', 'p'};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          ::alarm(kWatchdogSeconds);
          fw::removeTemporaryFilesOnStop(nullptr, c.lineWait);
          startSignalTaker();
          {
            fw::StopDeferral section;
            fw::writeFileBytes(placed, map);
            fw::LineOutput line;
            stopThenWriteTheLine(STDERR_FILENO, c.lineTakes);
          }
          waitForTheEnd();
        },
        ::testing::KilledBySignal(SIGTERM), ::testing::Eq(std::string(c.lineOut ? kMapLine : "")))
        << c.what;
    EXPECT_EQ(fw::readFileBytes(placed), map) << c.what;
    fs::remove(placed);
  }
}

bool pending(int signal) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, signal) == 1;
}

// The first stop signal writes the notice line at once, before the section
// in progress ends; a second one, taken meanwhile by another thread, writes
// nothing.
TEST_F(StopSignals, TheFirstStopWritesItsNoticeOnce) {
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop("stopping: once the file is written");
        startSignalTaker();
        startSignalTaker();
        {
          fw::StopDeferral section;
          ::kill(::getpid(), SIGTERM);
          waitForStopToBegin();
          ::kill(::getpid(), SIGINT);
          while (pending(SIGINT)) std::this_thread::yield();
        }
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM),
      ::testing::Eq(std::string("stopping: once the file is written\n")));
}

// Makes the descriptor a pipe that is full and that nobody reads: a write
// to it waits for ever.
void makeAFullPipeOf(int fd) {
  int ends[2];
  if (::pipe(ends) != 0) ::_exit(90);
  const int flags = ::fcntl(ends[1], F_GETFL);
  ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (::write(ends[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(ends[1], F_SETFL, flags);
  ::dup2(ends[1], fd);
}

// The notice never holds up a stop: with standard error a full pipe, the
// stop still ends the process by its signal, after the line wait at most,
// and a second signal changes nothing.
TEST_F(StopSignals, AStopEndsWithStandardErrorAFullPipe) {
  for (const bool inSection : {false, true}) {
    EXPECT_EXIT(
        {
          ::alarm(kWatchdogSeconds);
          makeAFullPipeOf(STDERR_FILENO);
          fw::removeTemporaryFilesOnStop("stopping: the notice", kShortLineWait);
          startSignalTaker();
          if (inSection) {
            fw::StopDeferral section;
            ::kill(::getpid(), SIGTERM);
            waitForStopToBegin();
            ::kill(::getpid(), SIGINT);
          } else {
            ::raise(SIGTERM);
            ::raise(SIGINT);
          }
          waitForTheEnd();
        },
        ::testing::KilledBySignal(SIGTERM), "")
        << (inSection ? "in a section" : "outside sections");
  }
}

// The stop's waits keep their limit by the clock, one deadline for all:
// with a timer slack of 10 ms, which a process inherits (a power-saving
// desktop or container may set it), each of the stop's sleeps lasts ten
// times as long as asked; a stop whose line output waits for ever on a
// full standard output, and whose notice waits on a full standard error,
// still ends by its signal once the line wait has passed since it began,
// not once it has passed for the line and again for the notice.
TEST_F(StopSignals, AStopKeepsItsLineWaitByTheClockWhateverItsSleepsLast) {
  constexpr std::chrono::milliseconds kLineWait{2000};
  const fs::path began = folder_ / "stop-began";
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        if (::prctl(PR_SET_TIMERSLACK, 10000000UL) != 0) ::_exit(91);
        makeAFullPipeOf(STDOUT_FILENO);
        makeAFullPipeOf(STDERR_FILENO);
        fw::removeTemporaryFilesOnStop("stopping: the notice", kLineWait);
        startSignalTaker();
        fw::StopDeferral section;
        fw::LineOutput line;
        std::ofstream(began) << std::chrono::steady_clock::now().time_since_epoch().count();
        stopThenWriteTheLine(STDOUT_FILENO);
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM), ::testing::Eq(std::string()));
  std::chrono::steady_clock::rep beganAt = 0;
  std::ifstream(began) >> beganAt;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch() -
      std::chrono::steady_clock::duration(beganAt));
  EXPECT_GE(took.count(), kLineWait.count()) << "ms";
  EXPECT_LT(took.count(), (kLineWait * 3 / 2).count()) << "ms";
}

// A stop that nothing holds ends the process as soon as its notice is out,
// not once the line wait has passed: one far beyond the watchdog.
TEST_F(StopSignals, AStopThatNothingHoldsEndsOnceItsNoticeIsOut) {
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop("stopping: the notice", kLongLineWait);
        ::raise(SIGTERM);
        waitForTheEnd();
      },
      ::testing::KilledBySignal(SIGTERM), ::testing::Eq(std::string("stopping: the notice\n")));
}

// A stop that began before the program's end ends the process by its
// signal, however late the program reaches its end.
TEST_F(StopSignals, AStopInProgressAtTheProgramsEndEndsItBySignal) {
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop("stopping: the notice");
        startSignalTaker();
        std::thread slowSection([] {
          fw::StopDeferral section;
          ::kill(::getpid(), SIGTERM);
          std::this_thread::sleep_for(kSlowDiskStep);
        });
        waitForStopToBegin();
        slowSection.detach();
        fw::waitForAStopInProgress();
        ::_exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), ::testing::Eq(std::string("stopping: the notice\n")));
}

// Once the program has claimed its end, a stop signal begins no stop: no
// notice is written and the program ends with its own exit code, even
// while a stop would have waited for a section.
TEST_F(StopSignals, AStopSignalAfterTheProgramClaimedItsEndChangesNothing) {
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        fw::removeTemporaryFilesOnStop("stopping: the notice");
        startSignalTaker();
        std::atomic<bool> inSection{false};
        std::thread([&] {
          fw::StopDeferral section;
          inSection = true;
          waitForTheEnd();
        }).detach();
        while (!inSection) std::this_thread::yield();
        fw::waitForAStopInProgress();
        ::raise(SIGTERM);
        std::this_thread::sleep_for(kSlowDiskStep);
        EXPECT_FALSE(fw::stopRequested());
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq(std::string()));
}

// A stop signal ignored when the handler is installed (nohup) stays ignored.
TEST_F(StopSignals, AnIgnoredStopSignalStaysIgnored) {
  EXPECT_EXIT(
      {
        ::alarm(kWatchdogSeconds);
        ::signal(SIGHUP, SIG_IGN);
        fw::removeTemporaryFilesOnStop();
        ::raise(SIGHUP);
        ::_exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
