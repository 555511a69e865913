#pragma once

// What the command-line program needs of the operating system: its
// arguments, whether standard input is a terminal and where its executable
// lies. (A process that survives a closed output pipe is the platform's, in
// platform/standard_streams.h; the handler that leaves no temporary file
// behind on a stop is the core's, in core/stop_signals.h.)

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/offscreen_context.h"
#include "platform/program_folder.h"

namespace fwrun {

// The arguments after the program name, as the bytes they are. The parser
// decides what to make of text that is not UTF-8.
std::vector<std::string> argumentsFromArgv(int argc, char** argv);

// Whether standard input is a terminal (isatty).
bool stdinIsTerminal();

// The process services the entry uses, replaceable by tests.
struct ProcessServices {
  std::function<bool()> stdinIsTerminal = fwrun::stdinIsTerminal;
  std::function<std::filesystem::path()> exeDirectory = fq::programFolder;
  ContextCreator createContext = createOffscreenContext;
};

}  // namespace fwrun
