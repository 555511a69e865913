#pragma once

// What the command-line program needs of the operating system: its
// arguments, whether standard input is a terminal, where its executable
// lies, a process that survives a closed output pipe, and one that leaves
// no temporary file behind when it is stopped.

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

// A write to a closed pipe (a batch piped into head) fails as a stream
// error instead of killing the process.
void ignoreBrokenPipes();

// A stop by Ctrl-C (SIGINT), SIGTERM or SIGHUP removes the temporary files
// of the writes in progress, then ends the process by that signal as it
// would have ended without the handler. A signal that is ignored (a batch
// started with nohup) stays ignored.
void removeTemporaryFilesOnStop();

// The process services the entry uses, replaceable by tests.
struct ProcessServices {
  std::function<bool()> stdinIsTerminal = fwrun::stdinIsTerminal;
  std::function<std::filesystem::path()> exeDirectory = fq::programFolder;
  ContextCreator createContext = createOffscreenContext;
};

}  // namespace fwrun
