#pragma once

// A process stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP leaves no
// temporary file behind, at any moment and on any thread, and never removes
// a file it has begun to put in place.
//
// Every step that creates, renames or removes a temporary file's name, or
// puts a file in place, runs inside a StopDeferral section, which holds the
// stop signals off its thread. The handler only begins a stop; a thread of
// its own then waits, however long the disk takes, until no thread is
// inside a section's disk steps, and a few seconds at most for a part of a
// section that only writes lines to a stream (a LineOutput), as nobody may
// be reading the stream; it finishes the work held back for a stop (a
// StopCompletion). Then it removes every recorded temporary
// (core/temp_files.h) once none is open, and ends the process by the
// signal. The thread that a signal interrupts goes on meanwhile and lets go
// of what it holds. A thread that enters a section, or leaves a line
// output, once the stop has begun never goes on: it creates no name the
// stop would not see.

#include <signal.h>

#include <chrono>
#include <functional>

namespace fw {

// The stop signals are blocked on the calling thread from construction to
// destruction, which restores the thread's earlier mask. Sections nest; a
// section inside another always runs, while an outermost one entered once a
// stop has begun waits there until the process ends.
class StopDeferral {
 public:
  StopDeferral();
  ~StopDeferral();
  StopDeferral(const StopDeferral&) = delete;
  StopDeferral& operator=(const StopDeferral&) = delete;

 private:
  sigset_t savedMask_;
};

// Marks the part of a section that only writes lines to a stream, after its
// disk steps: a stop waits for it a few seconds at most, so that a pipe
// nobody reads cannot keep the process alive. It holds no disk step (no
// section inside it), and the thread goes no further once a stop has begun
// when it ends. Outside a section it marks nothing.
class LineOutput {
 public:
  LineOutput();
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

 private:
  bool inSection_;
};

// Work held back for a while that a stop finishes before it ends the
// process: maps already in place whose folders' flush and lines wait for
// their group. Once no thread is inside a section's disk steps, the stop
// thread runs disk() however long it takes, and then lines() on a thread
// of its own, which it waits for as for a line output (the line wait at
// most). Both run once the stop has begun, so neither may enter a section.
// One at a time per process. Destroying it withdraws the work; once a stop
// has begun the work may be running, so the destroying thread then waits
// for the stop to end the process.
class StopCompletion {
 public:
  StopCompletion(std::function<void()> disk, std::function<void()> lines);
  ~StopCompletion();
  StopCompletion(const StopCompletion&) = delete;
  StopCompletion& operator=(const StopCompletion&) = delete;

 private:
  std::function<void()> disk_;
  std::function<void()> lines_;
};

// How long a stop waits for the line outputs in progress.
constexpr std::chrono::milliseconds kStopLineWait{3000};

// Installs the handler for SIGINT, SIGTERM and SIGHUP, once per process:
// on the first stop signal the notice, when there is one, is written as a
// line to standard error at once, so that a stop that waits for a slow disk
// says why; the stop thread waits for the sections in progress, and for
// their line outputs and the notice until lineWait has passed on the clock
// since the stop began, leaving out the time it waited for the disk (a
// standard output or error that is a full pipe nobody reads holds up no
// stop), removes the recorded temporary files once none is open, and ends
// the process by that signal as it would have ended without the handler. Further stop signals write nothing. A signal that is ignored
// (a batch started with nohup) stays ignored. The notice is copied (up to
// kMaxStopNoticeBytes) and its line feed added.
constexpr unsigned kMaxStopNoticeBytes = 255;
void removeTemporaryFilesOnStop(const char* notice = nullptr,
                                std::chrono::milliseconds lineWait = kStopLineWait);

// Whether a stop has begun; once true, it stays true until the
// process ends.
bool stopRequested();

// Whether the calling thread's work in progress should give way to a stop:
// one has begun and the thread is not inside a section, which is let
// finish. A long write outside a section looks between its pieces.
bool stopInterruptsThisThread();

// For a program about to end on its own: once a stop has begun, waits for
// it to end the process by its signal; else claims the end and returns, and
// a stop signal from then on begins no stop and writes no notice, so that
// the program ends with its own exit code.
void waitForAStopInProgress();

}  // namespace fw
