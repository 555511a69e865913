#pragma once

// A folder mounted as the game, refused when it is not one.

#include <filesystem>

#include "game/game_data.h"

namespace fy {

// The folder mounted as the game. Throws std::runtime_error "<folder> is not
// a Hexrally Rampage game folder: " + the reason when mounting fails or
// mounts no POD ("no PODs were mounted (looked at pod.ini and the default
// PODs)").
GameData mountGameFolder(const std::filesystem::path& folder);

}  // namespace fy
