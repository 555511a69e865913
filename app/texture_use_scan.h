#pragma once

// Which models and trucks of the game use a texture. Answering means reading
// every model (and, for trucks, every truck file and its part models), so
// the indexes fill in across calls: each call scans files until its time
// budget is spent and remembers where it stopped. An index starts over by
// itself when it is given different game data.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_data.h"

namespace fyapp {

// The budget that means "scan to the end in this call".
constexpr std::chrono::microseconds kNoScanDeadline = std::chrono::microseconds::max();

// Texture stem -> names of the models that use it, in scan order.
struct ModelStemIndex {
  // The game data the index was built for: its root, prefer-loose flag and
  // lookup layers. The layers are held, so a later object cannot reuse
  // their address and pass for them.
  std::filesystem::path gameRoot;
  bool preferLoose = false;
  std::shared_ptr<const fy::LookupLayers> layers;

  bool listed = false;              // the model list has been taken
  std::vector<std::string> models;  // MODELS\*.BIN, upper case
  std::size_t cursor = 0;           // the next model to scan
  std::map<std::string, std::vector<std::string>> modelsByStem;
  std::vector<std::string> errors;  // "NAME: reason" per model not scanned

  void reset() { *this = ModelStemIndex(); }
};

// Texture stem -> names of the trucks whose parts, shocks or axle bars use it.
struct TruckStemIndex {
  std::filesystem::path gameRoot;
  bool preferLoose = false;
  std::shared_ptr<const fy::LookupLayers> layers;

  bool listed = false;
  std::vector<std::string> trucks;  // TRUCK\*.TRK, upper case
  std::size_t cursor = 0;
  std::map<std::string, std::vector<std::string>> trucksByStem;
  // Upper-case part model name -> its sorted, unique texture stems; each
  // part model is read once however many trucks use it.
  std::map<std::string, std::vector<std::string>> partModelStems;
  std::vector<std::string> errors;

  void reset() { *this = TruckStemIndex(); }
};

// Scans models until the budget is spent (tested after each model, so at
// least one is scanned while any remain). The listing happens before the
// budget starts; a listing failure propagates.
void advanceStemIndex(const fy::GameData& data, ModelStemIndex& index,
                      std::chrono::microseconds budget);
void advanceTruckStemIndex(const fy::GameData& data, TruckStemIndex& index,
                           std::chrono::microseconds budget);

// Advances the scan, then the models (or trucks) known so far to use the
// key's stem (the key in any case). Partial until the cursor reaches the end.
std::vector<std::string> modelsUsingStem(const fy::GameData& data, std::string_view key,
                                         ModelStemIndex& index, std::chrono::microseconds budget);
std::vector<std::string> trucksUsingStem(const fy::GameData& data, std::string_view key,
                                         TruckStemIndex& index, std::chrono::microseconds budget);

}  // namespace fyapp
