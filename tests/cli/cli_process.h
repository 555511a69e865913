#pragma once

// Runs the built BrindlemoorCLI as a child process and collects what it
// printed and how it ended.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

struct ProcessSetup {
  std::filesystem::path program;
  std::filesystem::path workingFolder;
  // Variables to remove from the child's environment (DISPLAY, ...).
  std::vector<std::string> unset;
  // Variables to set in the child's environment.
  std::map<std::string, std::string> set;
  // Run the child as this user and group instead (for a root that must meet
  // permissions); none keeps the test's own.
  std::optional<unsigned> user;
  // Standard input: this text through a pipe, or closed when none.
  std::optional<std::string> input;
  // Close the read end of the output pipe before the child writes.
  bool closedOutput = false;
  // The same for the error pipe: the child's standard error is a pipe
  // nobody reads (a log through tee that Ctrl-C ended first).
  bool closedErrors = false;
  // The child's standard error a pipe that is full from the start and that
  // nobody reads until the child has ended (a stalled logger, "2>&1 | less"
  // with much unread): every write to it waits. What the child managed to
  // write after the filler is in `err`.
  bool fullErrors = false;
  // Start the child with its standard output closed (">&-").
  bool closedStdout = false;
};

// A child that has not ended its output within this time is killed and the
// run throws "the program hung".
constexpr int kProcessTimeoutMs = 120000;

ProcessResult runProcess(const ProcessSetup& setup, const std::vector<std::string>& args);

// Runs the program on a pseudo-terminal: waits until its output holds
// `prompt`, types `answer` and a line feed, and collects the rest. Standard
// output and standard error both arrive in `out`.
ProcessResult runOnTerminal(const ProcessSetup& setup, const std::vector<std::string>& args,
                            const std::string& prompt, const std::string& answer);

}  // namespace fwtest
