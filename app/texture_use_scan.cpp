/*
 * Builds, across calls, indexes from texture stem to the models and to the trucks that use it.
 * Each public call first makes sure the index holds the name list for this game data (listFor),
 * then scans from the index's cursor until the time budget is spent (scanWithin), and finally
 * looks up the upper-cased key. An exception from one model or truck becomes a line in the index's
 * errors and the scan goes on with the next name. Truck scanning reads each part model at most
 * once per index, caching its stems in partModelStems for later trucks.
 */
#include "app/texture_use_scan.h"

#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/model_file_reader.h"
#include "game/bin_model.h"
#include "game/game_texture.h"
#include "game/truck_file.h"
#include "game/truck_scene.h"
#include "game/upper.h"

namespace fyapp {

namespace {

using Clock = std::chrono::steady_clock;
using StemSet = std::set<std::string>;

// The root is compared by its native string, so two spellings of one folder count as different
// data; the layers are compared by pointer, not by content.
template <class Index>
bool builtFor(const fy::GameData& data, const Index& index) {
  return index.gameRoot.native() == data.root.native() && index.preferLoose == data.preferLoose &&
         index.layers == data.layers;
}

// Starts the index over for other game data, then takes the list of names
// when it has none. The list is taken before the budget starts.
template <class Index>
std::vector<std::string>& listFor(const fy::GameData& data, Index& index,
                                  std::vector<std::string> Index::*names, std::string_view folder,
                                  std::string_view extension) {
  // Only a listed index can be stale; resetting also clears the cursor, results and errors, so
  // users from other game data never mix in.
  if (index.listed && !builtFor(data, index)) index.reset();
  if (!index.listed) {
    // The list goes to a local first: if listing throws, no field has changed, the index stays
    // unlisted and the next call lists again.
    std::vector<std::string> listed = data.list(folder, extension);
    index.gameRoot = data.root;
    index.preferLoose = data.preferLoose;
    index.layers = data.layers;
    index.*names = std::move(listed);
    index.listed = true;
  }
  return index.*names;
}

// Scans entries from the cursor until the budget is spent, testing the
// clock after each entry, so every call scans at least one.
template <class ScanOne>
void scanWithin(const std::vector<std::string>& names, std::size_t& cursor,
                std::chrono::microseconds budget, ScanOne scanOne) {
  const Clock::time_point start = Clock::now();
  // A budget so large that start + budget would pass the clock's maximum, such as kNoScanDeadline,
  // is treated as no deadline, which also keeps that sum from overflowing.
  const bool unlimited = budget >= std::chrono::duration_cast<std::chrono::microseconds>(
                                       Clock::time_point::max() - start);
  const Clock::time_point deadline = unlimited ? Clock::time_point::max() : start + budget;
  while (cursor < names.size()) {
    scanOne(names[cursor]);
    ++cursor;
    // The clock is tested only after an entry, so even a zero budget moves the cursor by one while
    // names remain.
    if (!unlimited && Clock::now() >= deadline) break;
  }
}

// The sorted, unique, non-empty texture stems of a model; nothing when the
// game data has no such model.
std::optional<std::vector<std::string>> modelStems(const fy::GameData& data,
                                                   const std::string& name) {
  // A missing model gives nullopt; an exception from reading or from binTextureNames reaches the
  // caller.
  const std::optional<fy::AssetRead> read = data.read("MODELS", name);
  if (!read) return std::nullopt;
  const fy::BinBytes bytes(read->bytes.data(), read->bytes.size());
  // The set sorts and removes duplicate stems, so a model is added at most once under each stem.
  StemSet stems;
  for (const std::string& texture : fy::binTextureNames(bytes, modelFileReader(data))) {
    std::string stem = fy::textureStem(texture);
    if (!stem.empty()) stems.insert(std::move(stem));
  }
  return std::vector<std::string>(stems.begin(), stems.end());
}

template <class Stems>
void addUser(std::map<std::string, std::vector<std::string>>& byStem, const Stems& stems,
             const std::string& user) {
  // Users are appended, so each stem's list keeps scan order.
  for (const std::string& stem : stems) byStem[stem].push_back(user);
}

// "NAME: reason", unless the reason already starts with the name (the
// truck parser names the file itself).
std::string errorLine(const std::string& name, const std::string& reason) {
  const std::string lead = name + ": ";
  // For name "A.TRK", the reason "A.TRK: bad line" is kept as it is and "bad line" becomes "A.TRK:
  // bad line"; a reason shorter than the lead simply compares unequal.
  return reason.compare(0, lead.size(), lead) == 0 ? reason : lead + reason;
}

void scanModel(const fy::GameData& data, ModelStemIndex& index, const std::string& name) {
  try {
    const std::optional<std::vector<std::string>> stems = modelStems(data, name);
    // A model that is listed but cannot be read is recorded as an error, the same as one that
    // fails to parse, and adds no stems.
    if (!stems) throw std::runtime_error("not found");
    addUser(index.modelsByStem, *stems, name);
  } catch (const std::exception& e) {
    index.errors.push_back(errorLine(name, e.what()));
  }
}

// The stems of one part model, read once per index; a part model the game
// does not have contributes nothing and is no error.
const std::vector<std::string>& partStems(const fy::GameData& data, TruckStemIndex& index,
                                          const std::string& truck, const std::string& model) {
  // Upper-casing the name makes part names that differ only in case share one cache entry.
  const std::string key = fy::toUpper(model);
  const auto cached = index.partModelStems.find(key);
  if (cached != index.partModelStems.end()) return cached->second;
  std::vector<std::string> stems;
  try {
    // A part model that throws is cached with no stems after one error line naming the first truck
    // that used it, so later trucks neither read it again nor repeat the error.
    stems = modelStems(data, key).value_or(std::vector<std::string>());
  } catch (const std::exception& e) {
    index.errors.push_back(truck + ": " + key + ": " + e.what());
  }
  // Elements of a std::map keep their address when others are inserted, so the returned reference
  // stays valid while later parts are cached.
  return index.partModelStems.emplace(key, std::move(stems)).first->second;
}

void scanTruck(const fy::GameData& data, TruckStemIndex& index, const std::string& truck) {
  try {
    const std::optional<fy::AssetRead> read = data.read("TRUCK", truck);
    if (!read) throw std::runtime_error("not found");
    const std::string text(read->bytes.begin(), read->bytes.end());
    // Any throw from reading, parsing or building the scene skips addUser, so a failed truck is
    // listed under no stem.
    const fy::TruckFile file = fy::parseTruckFile(text, truck);
    const fy::TruckPartModels parts = fy::truckPartModels(file);
    const fy::TruckScene scene = fy::buildTruckScene(file, parts);
    StemSet stems;
    for (const fy::TruckPart& part : scene.parts) {
      const std::vector<std::string>& partUses = partStems(data, index, truck, part.model);
      stems.insert(partUses.begin(), partUses.end());
    }
    // The shock and axle-bar textures count only when the parts have axle bars; empty names are
    // skipped.
    if (parts.hasAxleBars)
      for (const std::string* texture : {&file.shockTexture, &file.axleBarTexture})
        if (!texture->empty()) stems.insert(fy::textureStem(*texture));
    addUser(index.trucksByStem, stems, truck);
  } catch (const std::exception& e) {
    index.errors.push_back(errorLine(truck, e.what()));
  }
}

std::vector<std::string> usersOf(const std::map<std::string, std::vector<std::string>>& byStem,
                                 std::string_view key) {
  const auto found = byStem.find(fy::toUpper(key));
  // Returns a copy of the list; empty when nothing scanned so far uses the stem.
  return found == byStem.end() ? std::vector<std::string>() : found->second;
}

}  // namespace

void advanceStemIndex(const fy::GameData& data, ModelStemIndex& index,
                      std::chrono::microseconds budget) {
  const std::vector<std::string>& models =
      listFor(data, index, &ModelStemIndex::models, "MODELS", "BIN");
  scanWithin(models, index.cursor, budget,
             [&](const std::string& name) { scanModel(data, index, name); });
}

void advanceTruckStemIndex(const fy::GameData& data, TruckStemIndex& index,
                           std::chrono::microseconds budget) {
  const std::vector<std::string>& trucks =
      listFor(data, index, &TruckStemIndex::trucks, "TRUCK", "TRK");
  scanWithin(trucks, index.cursor, budget,
             [&](const std::string& name) { scanTruck(data, index, name); });
}

// Users of the key among the entries scanned so far; the list grows as later calls move the
// cursor.
std::vector<std::string> modelsUsingStem(const fy::GameData& data, std::string_view key,
                                         ModelStemIndex& index, std::chrono::microseconds budget) {
  advanceStemIndex(data, index, budget);
  return usersOf(index.modelsByStem, key);
}

std::vector<std::string> trucksUsingStem(const fy::GameData& data, std::string_view key,
                                         TruckStemIndex& index, std::chrono::microseconds budget) {
  advanceTruckStemIndex(data, index, budget);
  return usersOf(index.trucksByStem, key);
}

}  // namespace fyapp
