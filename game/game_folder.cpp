/*
 * Mounts a folder as the game and turns any mounting failure, or a mount with no POD, into one
 * runtime_error naming the folder.
 */
#include "game/game_folder.h"

#include <stdexcept>
#include <string>

#include "core/image.h"

namespace fy {

GameData mountGameFolder(const std::filesystem::path& folder) {
  try {
    GameData mounted(folder);
    if (!mounted.hasPods())
      throw std::runtime_error("no PODs were mounted (looked at pod.ini and the default PODs)");
    return mounted;
  } catch (const std::exception& e) {
    throw std::runtime_error(fw::toUtf8(folder) +
                             " is not a Hexrally Rampage game folder: " + e.what());
  }
}

}  // namespace fy
