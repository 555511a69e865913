// Preloaded into BrindlemoorCLI by an end-to-end test: a stop at a known
// point of a write. The first fsync comes when a temporary file holds all of
// a map's bytes and has not been renamed yet; it sends the process the
// signal numbered by BRINDLEMOOR_TEST_STOP_SIGNAL and waits for the signal
// to end the process.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int) {
  const char* number = std::getenv("BRINDLEMOOR_TEST_STOP_SIGNAL");
  ::kill(::getpid(), number != nullptr ? std::atoi(number) : SIGTERM);
  for (;;) ::pause();
}
