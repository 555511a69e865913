#include "cli/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "core/temp_files.h"

namespace fwrun {

std::vector<std::string> argumentsFromArgv(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return args;
}

bool stdinIsTerminal() {
  return isatty(fileno(stdin)) != 0;
}

void ignoreBrokenPipes() {
  signal(SIGPIPE, SIG_IGN);
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler's action is reset to the default on entry (SA_RESETHAND), so
// the raised signal, delivered once the handler returns, ends the process.
void onStopSignal(int signal) {
  fw::removeTrackedTemporaryFiles();
  raise(signal);
}

}  // namespace

void removeTemporaryFilesOnStop() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace fwrun
