#include "cli/entry.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/help_text.h"
#include "cli/options.h"
#include "core/image.h"
#include "core/json_file.h"
#include "game/path_resolver.h"

namespace fwrun {

const char* const kSettingsFileName = "Brindlemoor_settings.json";

namespace {

const char* const kTryHelp = "Try 'BrindlemoorCLI --help'.\n";

// The game folder from the settings file beside the executable, when the
// command line gives none; the file is not read otherwise. A file that
// cannot be read is named with its reason on the output, like the batch's
// other notes, and the batch goes on without a game folder from it.
void takeGameFromSettings(Options& options, RunFlags& flags, const ProcessServices& services,
                          std::ostream& out) {
  if (options.game) return;
  // The desktop program's settings file, beside this program too.
  const std::filesystem::path dir = services.exeDirectory ? services.exeDirectory() : "";
  const std::filesystem::path file = dir / kSettingsFileName;
  std::string problem;
  std::filesystem::path game = readGameDirSetting(file, &problem);
  if (!problem.empty()) {
    out << fw::escapeControlBytes("note: the settings file " + fw::toUtf8(file) +
                                  " cannot be read (" + problem + "); it gives no game folder")
        << "\n";
  }
  if (game.empty()) return;
  options.game = game;
  flags.gameFromSettings = true;
}

}  // namespace

std::filesystem::path readGameDirSetting(const std::filesystem::path& settingsFile,
                                         std::string* problem) {
  nlohmann::json value;
  try {
    value = fw::readJsonObjectFile(settingsFile);
  } catch (const std::exception& e) {
    if (problem != nullptr) *problem = e.what();
    return {};
  }
  if (!value.is_object()) return {};
  const auto it = value.find("gameDir");
  if (it == value.end() || !it->is_string()) return {};
  const std::string& dir = it->get_ref<const std::string&>();
  if (dir.empty() || !fw::isValidUtf8(dir)) return {};
  return fy::pathFromUtf8(dir);
}

int exitCode(const RunSummary& summary) {
  if (summary.usageError) return kExitUsage;
  return summary.failed < 64 ? summary.failed : 63;
}

int runProgram(const std::vector<std::string>& args, const ProcessServices& services,
               std::istream& in, std::ostream& out, std::ostream& err) {
  ParseResult parsed = parseCommandLine(args);
  if (const std::string* error = std::get_if<std::string>(&parsed)) {
    err << "BrindlemoorCLI: " << fw::escapeControlBytes(*error) << "\n" << kTryHelp;
    return kExitUsage;
  }
  Options& options = std::get<Options>(parsed);
  if (options.help) {
    out << helpText() << std::flush;
    return 0;
  }
  if (options.version) {
    out << versionText() << "\n" << std::flush;
    return 0;
  }
  RunFlags flags;
  flags.stdinIsTerminal = services.stdinIsTerminal && services.stdinIsTerminal();
  flags.err = &err;
  takeGameFromSettings(options, flags, services, out);

  // The context outlives the batch and everything the batch builds on it.
  std::unique_ptr<fw::GLContext> context;
  ContextFactory factory = [&context, &services]() -> fw::GLContext& {
    return contextFactory(context, services.createContext);
  };
  int code = kExitSoftware;
  try {
    const RunSummary summary = runBatch(options, factory, in, out, flags);
    if (summary.usageError) err << kTryHelp;
    code = exitCode(summary);
  } catch (const std::exception& e) {
    out.flush();
    err << "BrindlemoorCLI: " << fw::escapeControlBytes(e.what()) << "\n";
  } catch (...) {
    out.flush();
    err << "BrindlemoorCLI: unexpected error\n";
  }
  out.flush();
  factory = nullptr;
  return code;
}

}  // namespace fwrun
