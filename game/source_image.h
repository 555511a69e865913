#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"
#include "game/game_data.h"

namespace fy {

// A texture of the game itself (POD archives and loose files, not the Work
// folder or located files) by file name: RGBA for RAW, the file's own channel
// count for PNG and TGA. `label`, when given, receives "ART\" + NAME, and
// `file` the loose file the texture was read from (empty for a POD entry).
fw::Image loadGameTexture(const GameData& gameData, std::string_view name,
                          std::vector<std::string>& warnings, std::string* label,
                          std::filesystem::path* file = nullptr);

// "no STEM.ACT beside STEM.RAW; using DEFAULT.ACT (rare — check the palette)".
std::string defaultPaletteWarning(std::string_view stem);

// A user's image file. A ".raw" file (any case) takes its palette from
// STEM.ACT or DEFAULT.ACT beside it, or from the game's Art\DEFAULT.ACT;
// every other file is decoded by content.
fw::Image loadSourceImage(const std::filesystem::path& file, const std::filesystem::path& gameDir,
                          std::vector<std::string>& warnings);

// The desktop program's name for loadSourceImage.
inline fw::Image loadTextureFile(const std::filesystem::path& file,
                                 const std::filesystem::path& gameDir,
                                 std::vector<std::string>& warnings) {
  return loadSourceImage(file, gameDir, warnings);
}

}  // namespace fy
