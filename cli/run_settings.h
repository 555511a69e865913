#pragma once

// What a batch decides before it looks at its inputs: the generation
// settings (preset and overrides), the game it mounts, the folder it writes
// into and the maps it makes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_report.h"
#include "cli/options.h"
#include "cli/overrides.h"
#include "core/image.h"
#include "game/export_plan.h"
#include "game/game_data.h"

namespace fwrun {

struct RunSettings {
  GenerationSettings generation;
  // Hexrally style, from the settings and --no-hexrally.
  bool style = true;
  // Empty without a game.
  std::filesystem::path gameFolder;
  fy::GameData gameData;
  // The game's Art folder as found in any case, or where it would be made.
  std::filesystem::path artFolder;
  std::filesystem::path outFolder;
  std::vector<ExportMapKind> maps;

  bool wants(ExportMapKind kind) const;
};

// The settings of the run, with its notes printed; nothing after a usage
// failure, which is printed. A game folder from the settings file that
// cannot be used is left out with a note when --out is given.
std::optional<RunSettings> decideRunSettings(const Options& options, bool gameFromSettings,
                                             BatchReport& report);

// What the exporter is asked to write for one input.
ExportRequest exportRequest(const Options& options, const RunSettings& settings,
                            const std::string& name, const fw::Image& image,
                            const fw::Image* bakedAo);

}  // namespace fwrun
