/*
 * Builds a callback that reads a named model's bytes from the game data's MODELS folder, or gives
 * nothing when it is absent.
 */
#include "app/model_file_reader.h"

#include <utility>

namespace fyapp {

fy::FrameLookup modelFileReader(const fy::GameData& data) {
  return [&data](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
    std::optional<fy::AssetRead> read = data.read("MODELS", name);
    if (!read) return std::nullopt;
    return std::move(read->bytes);
  };
}

}  // namespace fyapp
