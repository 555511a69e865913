#pragma once

// The command-line program from its arguments to its exit code.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/runner.h"

namespace fwrun {

// "Brindlemoor_settings.json", the desktop program's settings file, read
// beside this program's executable.
extern const char* const kSettingsFileName;

// The "gameDir" string of a settings file; empty when the file is missing,
// cannot be read as settings, or has no such string. problem, when given,
// receives why a file that exists could not be read.
std::filesystem::path readGameDirSetting(const std::filesystem::path& settingsFile,
                                         std::string* problem = nullptr);

// 64 for a usage error, otherwise the failed files, at most 63.
int exitCode(const RunSummary& summary);

// Exit codes other than the failure count.
constexpr int kExitUsage = 64;
constexpr int kExitSoftware = 70;

// Parses the arguments, answers --help and --version, takes the game folder
// from the settings file when --game is absent, runs the batch and returns
// the exit code. The OpenGL context is made on the batch's first generation
// and destroyed after the batch.
int runProgram(const std::vector<std::string>& args, const ProcessServices& services,
               std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace fwrun
