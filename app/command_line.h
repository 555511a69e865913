#pragma once

// The desktop program's command line: at most one argument, the source
// image to open, or "--help" / "-h" for the usage and what the program is.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace fyapp {

// What the command line asks of the program.
struct CommandLine {
  // Set when the program ends at once with this code, before any settings,
  // window or display are touched.
  std::optional<int> exitCode;
  // The image to open at start, the bytes it was given as; empty for none.
  std::filesystem::path startImage;
};

constexpr int kExitBadCommandLine = 2;

// "usage: Brindlemoor [image.png|.tga|.jpg|.raw]" and a line feed.
extern const char* const kUsageLine;

// The usage line and a short description of the program, as --help prints.
std::string helpText();

// Reads the arguments after the program's name. "--help" or "-h" alone
// writes helpText to `out` and ends with 0; more than one argument writes
// the usage line to `err` and ends with 2; otherwise the one argument, if
// any, is the start image.
CommandLine readCommandLine(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err);

}  // namespace fyapp
