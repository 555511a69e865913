/*
 * Copies the arguments after the program name, a null entry as empty text, and asks isatty about
 * standard input.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

namespace fwrun {

std::vector<std::string> argumentsFromArgv(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return args;
}

bool stdinIsTerminal() {
  return isatty(fileno(stdin)) != 0;
}

}  // namespace fwrun
