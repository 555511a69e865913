#include "cli/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace fwrun {

std::vector<std::string> argumentsFromArgv(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return args;
}

bool stdinIsTerminal() {
  return isatty(fileno(stdin)) != 0;
}

std::filesystem::path executablePath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::filesystem::path exeDirectory() {
  return executablePath().parent_path();
}

void ignoreBrokenPipes() {
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace fwrun
