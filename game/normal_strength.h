#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fy {

// The game's normal-map strength for the preview, with where it came from:
// "default", "behemoth.ini", or "behemoth.ini <percent>, clamped".
struct GameNormalStrength {
  float strength = 2.2f;
  std::string source = "default";
};

// Reads [graphics] normalstrength from the game's system\behemoth.ini (found
// without regard to case). Never fails: anything wrong gives the default.
GameNormalStrength readGameNormalStrength(const std::filesystem::path& gameFolder);

// The percentage of the first normalstrength key of the [graphics] section;
// none when the key is missing or its value is empty.
std::optional<int> findIniNormalStrength(std::string_view text);

}  // namespace fy
