#pragma once

// What the tests of stops share: a thread to take a stop signal while the
// test's own thread holds it off, and waits on the stop's state.

#include <unistd.h>

#include <thread>

#include "core/stop_signals.h"

namespace fwtest {

// A thread that never blocks the stop signals, so that one sent while the
// calling thread is inside a section has a thread to be handled on.
inline void startSignalTaker() {
  std::thread([] {
    for (;;) ::pause();
  }).detach();
}

[[noreturn]] inline void waitForTheEnd() {
  for (;;) ::pause();
}

inline void waitForStopToBegin() {
  while (!fw::stopRequested()) std::this_thread::yield();
}

}  // namespace fwtest
