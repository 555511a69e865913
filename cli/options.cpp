/*
 * Turns the program's argument list into Options, or into the text of the first usage error.
 * Parser walks the arguments in order. A long option is first split at its first "=" into name and
 * inline value. It is then tried as a switch, as a flag override ("--x" / "--no-x"), as a valued
 * option, and last as an override row. A value comes inline or from the next argument, advancing
 * the shared index. finish then checks inputs, --ao, and the style-dependent option combination.
 * parseCommandLine turns any exception into error text.
 */
#include "cli/options.h"

#include <exception>
#include <system_error>

#include "cli/overrides.h"
#include "game/export_naming.h"

namespace fwrun {

namespace {

using Error = std::optional<std::string>;

// "--" alone counts as a long option.
bool isLongOption(const std::string& text) {
  return text.size() >= 2 && text.compare(0, 2, "--") == 0;
}

// A path argument is taken as the bytes it is: on this platform a file name
// need not be UTF-8, and such a file must still be exported.
std::filesystem::path pathFromArgument(const std::string& text) {
  return std::filesystem::path(text);
}

bool isFlagRow(const std::string& name) {
  const OverrideSpec* row = findOverride(name);
  return row != nullptr && row->kind == OverrideKind::Flag;
}

// A flag override written as "--name" or "--no-name": the row's name, and
// the value to store ("1" or "0").
std::optional<std::pair<std::string, std::string>> flagOverride(const std::string& name) {
  // "--no-<row>" stores "0" only when <row> is a flag row; otherwise the whole name is tried as a
  // row of its own.
  if (name.compare(0, 3, "no-") == 0 && isFlagRow(name.substr(3)))
    return std::make_pair(name.substr(3), std::string("0"));
  if (isFlagRow(name)) return std::make_pair(name, std::string("1"));
  return std::nullopt;
}

bool takesNoValue(const std::string& name) {
  // These, and every flag override, reject an inline value, so even "--yes=" is an error.
  static const char* const kSwitches[] = {"help", "version",   "recursive", "dry-run",
                                          "yes",  "overwrite", "hexrally",  "no-hexrally"};
  for (const char* s : kSwitches)
    if (name == s) return true;
  return flagOverride(name).has_value();
}

std::string expectation(const OverrideSpec& row) {
  switch (row.kind) {
    case OverrideKind::Number:
      return "a number";
    case OverrideKind::WholeNumber:
      return "a whole number";
    case OverrideKind::Choice:
      // joinChoices lists the row's accepted words.
      return "one of " + joinChoices(row, ", ");
    case OverrideKind::Flag:
      break;
  }
  return std::string();
}

std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // When comma is npos, substr clamps to the end. Empty pieces are kept: "normal,,ao" gives
    // "normal", "", "ao", and "" gives one empty piece, which parseMapName then rejects.
    pieces.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return pieces;
    start = comma + 1;
  }
}

// The fault of every name a free-style pattern makes: the probe stem is a
// plain name, so a fault can only come from the pattern itself.
FileNameFault patternFault(const NamePatterns& patterns, ExportMapKind kind) {
  ExportRequest probe;
  // Free-style patterns apply only with Hexrally style off, so the probe is built that way.
  probe.hexrallyStyle = false;
  probe.stem = "stem";
  probe.patterns = patterns;
  return fileNameFault(probe, kind);
}

std::string patternFaultText(FileNameFault fault) {
  return fault == FileNameFault::Empty ? "it gives an empty file name" : kPlainNameRule;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParseResult run() {
    // index_ is a member so takeOptionValue can step past a consumed value; the first error ends
    // parsing.
    for (index_ = 0; index_ < args_.size(); ++index_)
      if (Error error = parseArgument()) return *error;
    return finish();
  }

 private:
  Error parseArgument() {
    argument_ = args_[index_];
    inlineValue_.reset();
    if (isLongOption(argument_)) {
      // "--name=normal={stem}_n" splits at the first "=" into "--name" and "normal={stem}_n",
      // keeping later "=" in the value.
      const size_t equals = argument_.find('=');
      if (equals != std::string::npos) {
        inlineValue_ = argument_.substr(equals + 1);
        argument_.resize(equals);
      }
    }
    // Arguments not starting with "--" are never split, so "a=b.png" stays a whole input path.
    if (!isLongOption(argument_)) return shortOrInput();
    const std::string name = argument_.substr(2);
    if (inlineValue_ && takesNoValue(name)) return "--" + name + " takes no value";
    // Switches are tried before flag overrides, so "no-hexrally" sets the style and is never read
    // as a flag row.
    if (setSwitch(name)) return std::nullopt;
    if (const auto flag = flagOverride(name)) {
      options_.overrides[flag->first] = flag->second;
      return std::nullopt;
    }
    return valuedOption(name);
  }

  Error shortOrInput() {
    if (argument_ == "-h" || argument_ == "-?") {
      options_.help = true;
      return std::nullopt;
    }
    // A lone "-" is too short to be an option and becomes an input path.
    if (argument_.size() >= 2 && argument_[0] == '-') return "unknown option " + argument_;
    options_.inputs.push_back(pathFromArgument(argument_));
    return std::nullopt;
  }

  bool setSwitch(const std::string& name) {
    if (name == "help")
      options_.help = true;
    else if (name == "version")
      options_.version = true;
    else if (name == "recursive")
      options_.recursive = true;
    else if (name == "dry-run")
      options_.dryRun = true;
    else if (name == "yes")
      options_.yes = true;
    else if (name == "overwrite")
      options_.overwrite = true;
    else if (name == "hexrally")
      options_.hexrally = true;
    else if (name == "no-hexrally")
      options_.hexrally = false;
    else
      return false;
    return true;
  }

  Error valuedOption(const std::string& name) {
    if (name == "in") {
      const std::optional<std::string> value = takeOptionValue();
      // --in also refuses an empty inline value, "--in=".
      if (!value || value->empty()) return missingValueMessage(argument_);
      options_.inputs.push_back(pathFromArgument(*value));
      return std::nullopt;
    }
    if (name == "preset") return takePathOption(options_.preset);
    if (name == "out") return takePathOption(options_.out);
    if (name == "extras") return takePathOption(options_.extras);
    if (name == "game") return takePathOption(options_.game);
    if (name == "ao") return takePathOption(options_.ao);
    if (name == "ao-dir") return takePathOption(options_.aoDir);
    if (name == "maps") return takeMaps();
    if (name == "format") return takeFormat();
    if (name == "name") return takeNamePattern();
    return takeOverride(name);
  }

  // The inline value when there is one (possibly empty); else the next
  // argument unless it is a long option, which is never a value.
  std::optional<std::string> takeOptionValue() {
    if (inlineValue_) return inlineValue_;
    // Only long options are refused as values, so "--out -x" takes "-x".
    if (index_ + 1 < args_.size() && !isLongOption(args_[index_ + 1])) return args_[++index_];
    return std::nullopt;
  }

  Error takePathOption(std::optional<std::filesystem::path>& field) {
    const std::optional<std::string> value = takeOptionValue();
    if (!value || value->empty()) return missingValueMessage(argument_);
    field = pathFromArgument(*value);
    return std::nullopt;
  }

  Error takeMaps() {
    const std::optional<std::string> value = takeOptionValue();
    if (!value) return missingValueMessage(argument_);
    // A later --maps replaces an earlier one; repeated names in one list keep their first place
    // only.
    options_.maps.clear();
    for (const std::string& piece : splitAtCommas(*value)) {
      const std::optional<ExportMapKind> kind = parseMapName(piece);
      if (!kind) return "unknown map '" + piece + "' for --maps (use normal, ao, spec, disp)";
      bool listed = false;
      for (ExportMapKind k : options_.maps) listed = listed || k == *kind;
      if (!listed) options_.maps.push_back(*kind);
    }
    return std::nullopt;
  }

  Error takeFormat() {
    const std::optional<std::string> value = takeOptionValue();
    if (!value) return missingValueMessage(argument_);
    const std::string lower = toLowerAscii(*value);
    // Matched without regard to case; 0 stands for png and 1 for tga, as set here.
    if (lower == "png")
      options_.format = 0;
    else if (lower == "tga")
      options_.format = 1;
    else
      return "unknown format '" + *value + "' for --format (use png or tga)";
    options_.formatGiven = true;
    return std::nullopt;
  }

  Error takeNamePattern() {
    const std::optional<std::string> value = takeOptionValue();
    if (!value) return missingValueMessage(argument_);
    const size_t equals = value->find('=');
    // "normal=" fails here, while "=x" passes and fails below as an unknown map with an empty
    // name.
    if (equals == std::string::npos || equals + 1 == value->size())
      return std::string("--name needs <map>=<pattern>, for example --name normal={stem}_normal");
    const std::string word = value->substr(0, equals);
    const std::optional<ExportMapKind> kind = parseMapName(word);
    if (!kind) return "unknown map '" + word + "' for --name (use normal, ao, spec, disp)";
    // Indexed by kind, whose numbers 0 to 3 follow parseMapName's order normal, ao, spec, disp.
    std::string* const patterns[] = {&options_.names.normal, &options_.names.ao,
                                     &options_.names.specular, &options_.names.displacement};
    *patterns[*kind] = value->substr(equals + 1);
    options_.namesGiven = true;
    // Found here, not once per file when the export refuses every name.
    const FileNameFault fault = patternFault(options_.names, *kind);
    if (fault != FileNameFault::None)
      return "bad pattern '" + *patterns[*kind] + "' for --name " + word + ": " +
             patternFaultText(fault);
    return std::nullopt;
  }

  Error takeOverride(const std::string& name) {
    const OverrideSpec* row = findOverride(name);
    if (row == nullptr || row->kind == OverrideKind::Flag) return "unknown option " + argument_;
    const std::optional<std::string> value = takeOptionValue();
    if (!value) return missingValueMessage(argument_);
    // The row validates the text and gives the form to store, which may differ from what was
    // typed.
    const std::optional<std::string> stored = validateOverrideValue(*row, *value);
    if (!stored)
      return "bad value '" + *value + "' for --" + name + " (expected " + expectation(*row) + ")";
    options_.overrides[name] = *stored;
    return std::nullopt;
  }

  ParseResult finish() {
    // Help and version skip every later check, even for missing inputs.
    if (options_.help || options_.version) return std::move(options_);
    if (options_.inputs.empty())
      return std::string("no inputs: give a file or folder with --in <path>");
    // isFolder swallows errors, so a path that does not exist counts as a file here.
    if (options_.ao && (options_.inputs.size() != 1 || isFolder(options_.inputs[0])))
      return std::string(
          "--ao needs exactly one input file; for a folder of textures use --ao-dir <dir>");
    // With a preset and no explicit style, the runner checks once the
    // preset has decided the style.
    if (!options_.hexrally && options_.preset) return std::move(options_);
    // An unset style counts as Hexrally style on.
    if (Error error = checkOptionCombination(options_, options_.hexrally.value_or(true)))
      return *error;
    return std::move(options_);
  }

  static bool isFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
  }

  const std::vector<std::string>& args_;
  size_t index_ = 0;
  std::string argument_;  // as written, without "=" and an inline value
  std::optional<std::string> inlineValue_;
  Options options_;
};

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  try {
    return Parser(args).run();
  } catch (const std::exception& e) {
    // An exception from any parsing step becomes the returned error text instead of escaping.
    return std::string(e.what());
  }
}

std::string missingValueMessage(const std::string& argument) {
  return "missing value for " + argument;
}

std::optional<ExportMapKind> parseMapName(const std::string& word) {
  const std::string lower = toLowerAscii(word);
  // These numbers are the ExportMapKind values used across the options, e.g. 2 and 3 in
  // checkOptionCombination.
  if (lower == "normal") return 0;
  if (lower == "ao") return 1;
  if (lower == "spec" || lower == "specular") return 2;
  if (lower == "disp" || lower == "displacement") return 3;
  return std::nullopt;
}

std::optional<std::string> checkOptionCombination(const Options& options, bool hexrallyStyle) {
  if (!hexrallyStyle) return std::nullopt;
  if (options.namesGiven)
    return std::string(
        "--name only applies with Hexrally style off (use --no-hexrally): under Hexrally style "
        "the names are fixed (<stem>_N, <stem>_AO, ...)");
  bool extrasMap = false;
  // Kinds 2 and 3 are spec and disp.
  for (ExportMapKind kind : options.maps) extrasMap = extrasMap || kind == 2 || kind == 3;
  if (extrasMap && !options.extras)
    return std::string(
        "--maps spec/disp under Hexrally style needs --extras <dir>: _S and _D are never written "
        "into the game's Art folder");
  return std::nullopt;
}

}  // namespace fwrun
