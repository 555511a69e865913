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

// Installs the handler for SIGINT, SIGTERM and SIGHUP: it waits for the
// sections in progress (a few seconds at most, so a thread stuck in one
// cannot keep the process alive), removes the recorded temporary files,
// then ends the process by that signal as it would have ended without the
// handler. A signal that is ignored (a batch started with nohup) stays
// ignored.
void removeTemporaryFilesOnStop();

// Whether the handler has started; once true, it stays true until the
// process ends.
bool stopRequested();

}  // namespace fw
