#pragma once

// A process stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP leaves no
// temporary file behind, at any moment and on any thread.
//
// Every step that creates, renames or removes a temporary file's name runs
// inside a StopDeferral section, which holds the stop signals off its
// thread. The handler waits until no thread is inside a section, removes
// every recorded temporary (core/temp_files.h), then ends the process by
// the signal. A thread that enters a section once the handler has started
// never leaves it: it creates no name the handler would not see.

#include <signal.h>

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

// Installs the handler for SIGINT, SIGTERM and SIGHUP: on the first stop
// signal it writes the notice, when there is one, as a line to standard
// error at once, so that a stop that waits for a slow disk says why; then
// it waits for the sections in progress (a few seconds at most, so a thread
// stuck in one cannot keep the process alive), removes the recorded
// temporary files, and ends the process by that signal as it would have
// ended without the handler. Further stop signals write nothing. A signal
// that is ignored (a batch started with nohup) stays ignored. The notice is
// copied (up to kMaxStopNoticeBytes) and its line feed added.
constexpr unsigned kMaxStopNoticeBytes = 255;
void removeTemporaryFilesOnStop(const char* notice = nullptr);

// Whether the handler has started; once true, it stays true until the
// process ends.
bool stopRequested();

}  // namespace fw
