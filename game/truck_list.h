#pragma once

#include <string>
#include <vector>

#include "game/game_data.h"

namespace fy {

// One truck of the game's TRUCK folder as the truck list shows it.
struct TruckListEntry {
  std::string file;       // upper-case list name, such as TESTRIG.TRK
  std::string truckName;  // the file's name line; empty when unreadable
  std::string label;      // "Test Rig  (TESTRIG.TRK)", or the file with why it is unreadable
};

// Every .TRK file of the TRUCK folder (Work folder and game), sorted. A file
// that cannot be read or parsed gets an "unreadable" label; only errors of the
// folder listing itself are thrown.
std::vector<TruckListEntry> listTrucks(const GameData& game);

}  // namespace fy
