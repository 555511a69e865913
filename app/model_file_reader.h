#pragma once

#include "game/bin_model.h"
#include "game/game_data.h"

namespace fyapp {

// The file-read callback the BIN model reader follows for models that call
// other models: MODELS\<name> through every lookup layer of the game data,
// which must outlive the callback. A missing model gives an empty result.
fy::FrameLookup modelFileReader(const fy::GameData& data);

}  // namespace fyapp
