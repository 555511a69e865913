/*
 * Builds the truck list from the game's TRUCK folder. Each listed .TRK file is read and parsed
 * only for its name line, which becomes the label. An exception while reading or parsing one file
 * becomes that file's unreadable label and does not end the listing.
 */
#include "game/truck_list.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "game/truck_file.h"

namespace fy {

namespace {

std::string truckNameOf(const GameData& game, const std::string& file) {
  const std::optional<AssetRead> found = game.read("TRUCK", file);
  // A missing file reaches the catch below and is labelled "(unreadable: not found)".
  if (!found) throw std::runtime_error("not found");
  const std::string_view text(reinterpret_cast<const char*>(found->bytes.data()),
                              found->bytes.size());
  return parseTruckFile(text, file).name;
}

}  // namespace

std::vector<TruckListEntry> listTrucks(const GameData& game) {
  std::vector<TruckListEntry> entries;
  for (const std::string& file : game.list("TRUCK", "TRK")) {
    TruckListEntry entry;
    entry.file = file;
    try {
      entry.truckName = truckNameOf(game, file);
      entry.label = entry.truckName.empty() ? file : entry.truckName + "  (" + file + ")";
    } catch (const std::exception& e) {
      entry.truckName.clear();
      entry.label = file + "  (unreadable: " + e.what() + ")";
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace fy
