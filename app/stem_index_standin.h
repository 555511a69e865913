#pragma once

// Placeholder for the texture-use scan indexes until app/texture_use_scan.h
// is merged: the two records with their fields and reset, nothing else.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_data.h"

namespace fyapp {

struct ModelStemIndex {
  std::filesystem::path gameRoot;
  bool preferLoose = false;
  std::shared_ptr<const fy::LookupLayers> layers;
  bool listed = false;
  std::vector<std::string> models;
  std::size_t cursor = 0;
  std::map<std::string, std::vector<std::string>> modelsByStem;
  std::vector<std::string> errors;

  void reset() { *this = ModelStemIndex{}; }
};

struct TruckStemIndex {
  std::filesystem::path gameRoot;
  bool preferLoose = false;
  std::shared_ptr<const fy::LookupLayers> layers;
  bool listed = false;
  std::vector<std::string> trucks;
  std::size_t cursor = 0;
  std::map<std::string, std::vector<std::string>> trucksByStem;
  std::map<std::string, std::vector<std::string>> partModelStems;
  std::vector<std::string> errors;

  void reset() { *this = TruckStemIndex{}; }
};

}  // namespace fyapp
