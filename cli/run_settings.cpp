/*
 * Settles the run in three steps that decideRunSettings chains in order, stopping at the first
 * that returns false: generation settings from a preset and overrides, then the game and its Art
 * folder, then the output folder and map list. The order matters because decideOutput reads the
 * style set by the first step and the Art folder set by the second.
 */
#include "cli/run_settings.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "cli/inputs.h"
#include "core/preset.h"
#include "core/utf8_text.h"
#include "game/game_folder.h"

namespace fwrun {

namespace fs = std::filesystem;

// A linear search over the chosen map kinds; a kind listed twice still counts once.
bool RunSettings::wants(ExportMapKind kind) const {
  return std::find(maps.begin(), maps.end(), kind) != maps.end();
}

namespace {

// The error_code overload reports a path that cannot be examined as no folder instead of throwing.
bool isExistingFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool decideGeneration(const Options& options, BatchReport& report, RunSettings& settings) {
  std::vector<std::string> notes;
  std::optional<GenerationSettings> preset;
  // A preset that fails to load is a usage failure; its warnings become notes prefixed with
  // "preset: ".
  if (options.preset) {
    try {
      fw::Preset loaded = fw::loadPresetFile(*options.preset);
      preset = GenerationSettings{loaded.params, loaded.useMaskAlpha};
      for (const std::string& w : loaded.warnings) notes.push_back("preset: " + w);
    } catch (const std::exception& e) {
      return report.usage(e.what());
    }
  }
  settings.generation = applyOverrides(options, preset, notes);
  // Notes are printed only after applyOverrides has added its own: the preset's first, then any
  // from the overrides.
  for (const std::string& note : notes) report.output().line({"note: ", note});
  // The style comes from the merged parameters, so the option combination below is checked against
  // the preset and overrides together.
  settings.style = settings.generation.params.hexrallyStyle;
  if (const auto error = checkOptionCombination(options, settings.style))
    return report.usage(*error);
  return true;
}

// Mounts the game folder. A folder that is missing or holds no POD is a
// usage failure, unless it came from the settings file and --out is given:
// then the batch goes on without a game and game is cleared.
bool mountGame(const Options& options, bool gameFromSettings, BatchReport& report, fs::path& game,
               fy::GameData& gameData) {
  std::string failure;
  std::string note;
  // A missing folder is caught before mounting so its message names the path; any exception from
  // mounting becomes the failure text instead.
  if (!isExistingFolder(game)) {
    failure = "the game folder does not exist: " + fw::toUtf8(game);
    note = "does not exist (" + fw::toUtf8(game) + ")";
  } else {
    try {
      gameData = fy::mountGameFolder(game);
      return true;
    } catch (const std::exception& e) {
      failure = e.what();
      note = "cannot be used: " + failure;
    }
  }
  if (!gameFromSettings || !options.out) return report.usage(failure);
  report.output().line({"note: the game folder from Brindlemoor_settings.json ", note,
                        "; continuing without a game"});
  // An empty path makes decideGame leave gameFolder and artFolder empty.
  game.clear();
  return true;
}

bool decideGame(const Options& options, bool gameFromSettings, BatchReport& report,
                RunSettings& settings) {
  fs::path game = options.game.value_or(fs::path());
  if (!game.empty() && !mountGame(options, gameFromSettings, report, game, settings.gameData))
    return false;
  settings.gameFolder = game;
  if (!game.empty()) {
    // The game's folders may be spelled in any case.
    settings.artFolder = fy::findChildNoCase(game, "Art");
    // With no child named Art in any case, the path where it would be created is used.
    if (settings.artFolder.empty()) settings.artFolder = game / "Art";
  }
  return true;
}

bool decideOutput(const Options& options, BatchReport& report, RunSettings& settings) {
  // --out wins; without it, Hexrally style writes into the Art folder, and with no Art folder, or
  // with --no-hexrally, the run is a usage failure.
  if (const auto problem = outputFolderProblem(options)) return report.usage(*problem);
  if (options.out)
    settings.outFolder = *options.out;
  else if (settings.style && !settings.artFolder.empty())
    settings.outFolder = settings.artFolder;
  else if (settings.style)
    return report.usage(
        "--out is required when no game folder is known (give --game, or set gameDir in "
        "Brindlemoor_settings.json)");
  else
    return report.usage("--out is required with --no-hexrally");
  settings.maps = options.maps;
  // With no map kinds named, normal maps are made, plus AO when --ao or an AO folder is given: no
  // maps and --ao gives normal and AO.
  if (settings.maps.empty()) {
    settings.maps.push_back(kExportNormal);
    if (options.ao || options.aoDir) settings.maps.push_back(kExportAo);
  }
  return true;
}

}  // namespace

std::optional<RunSettings> decideRunSettings(const Options& options, bool gameFromSettings,
                                             BatchReport& report) {
  RunSettings settings;
  if (decideGeneration(options, report, settings) &&
      decideGame(options, gameFromSettings, report, settings) &&
      decideOutput(options, report, settings))
    return settings;
  return std::nullopt;
}

ExportRequest exportRequest(const Options& options, const RunSettings& settings,
                            const std::string& name, const fw::Image& image,
                            const fw::Image* bakedAo) {
  // Width and height come from the given image, which may be unread and empty when warnings are
  // planned ahead. The format is PNG unless one was given, and a known Art folder is checked for
  // clashes.
  ExportRequest request;
  request.stem = name;
  request.width = image.width;
  request.height = image.height;
  request.hexrallyStyle = settings.style;
  request.normal = settings.wants(kExportNormal);
  request.ao = settings.wants(kExportAo);
  request.specular = settings.wants(kExportSpecular);
  request.displacement = settings.wants(kExportDisplacement);
  request.folder = settings.outFolder;
  if (options.extras) request.extrasFolder = *options.extras;
  if (!settings.artFolder.empty()) request.clashFolders.push_back(settings.artFolder);
  request.format = options.formatGiven ? options.format : kExportPng;
  request.patterns = options.names;
  if (bakedAo) request.bakedAoSize = ExportSize{bakedAo->width, bakedAo->height};
  return request;
}

}  // namespace fwrun
