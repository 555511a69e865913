#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/export_types.h"

namespace fwrun {

// Everything the command line asked for, before any file is read.
struct Options {
  std::vector<std::filesystem::path> inputs;  // --in and bare arguments, in order
  bool recursive = false;
  std::optional<std::filesystem::path> preset;
  std::optional<std::filesystem::path> out;
  std::optional<std::filesystem::path> extras;
  std::optional<std::filesystem::path> game;  // filled from the settings file when absent
  std::optional<std::filesystem::path> ao;
  std::optional<std::filesystem::path> aoDir;
  std::optional<bool> hexrally;     // --hexrally / --no-hexrally; none: the preset's style
  std::vector<ExportMapKind> maps;  // empty: the runner picks normal (+ AO with --ao/--ao-dir)
  ExportFormat format = 0;
  bool formatGiven = false;
  NamePatterns names;
  bool namesGiven = false;
  std::map<std::string, std::string> overrides;  // override name (no "--") to value text
  bool dryRun = false;
  bool yes = false;
  bool overwrite = false;
  bool help = false;
  bool version = false;
};

// The parsed options, or the text of the first usage error.
using ParseResult = std::variant<Options, std::string>;

// Parses the arguments (UTF-8, without the program name). Never throws for
// any argument list; the first error ends parsing.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// "missing value for " + the argument as written.
std::string missingValueMessage(const std::string& argument);

// A map word, compared without regard to ASCII case: normal 0, ao 1,
// spec/specular 2, disp/displacement 3.
std::optional<ExportMapKind> parseMapName(const std::string& word);

// The options that cannot go together under the game's style (names are
// fixed there, and the specular and displacement maps need an extras folder).
// Nothing is refused with the style off.
std::optional<std::string> checkOptionCombination(const Options& options, bool hexrallyStyle);

}  // namespace fwrun
