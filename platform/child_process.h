#pragma once

// Runs a helper program without a shell and collects what it writes.

#include <cstddef>
#include <string>
#include <vector>

namespace fq {

// The outcome of one run. A program that could not be started has
// started == false and the system's reason in startError.
struct ProgramRun {
  bool started = false;
  std::string startError;
  int exitCode = -1;   // -1 when the program was ended by a signal
  int signal = 0;      // the signal that ended it, else 0
  std::string output;  // standard output
  std::string errors;  // standard error
};

// The most either output stream keeps; the rest is read and dropped.
constexpr std::size_t kMaxProgramOutput = std::size_t{1} << 20;

// Starts argv[0] (searched on PATH when it has no "/") with the arguments
// as they are, standard input from /dev/null, and waits for it to end.
ProgramRun runProgram(const std::vector<std::string>& argv);

}  // namespace fq
