#pragma once

// The texts under the 3D view and the two ways of supplying missing
// textures, as functions of the App's state so that they are tested without
// drawing a frame.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/missing_textures.h"
#include "game/texture_folder.h"

class App;

namespace fyapp {

// The information lines of the 3D view, rebuilt from the App's state.
std::vector<std::string> info3dLines(App& app);

// The located files with `file` standing in for the texture, or none when the
// file is no PNG, TGA or RAW. `status` receives the line shown to the user.
std::optional<fy::LocatedEntries> locateMissingTexture(const fy::LocatedEntries& located,
                                                       const std::string& textureName,
                                                       const std::filesystem::path& file,
                                                       std::string& status);

// The located files with every file found under `folder` for the missing
// textures, or none when nothing was found. `status` receives the counts and
// the search's warnings.
std::optional<fy::LocatedEntries> searchMissingTextures(
    const fy::LocatedEntries& located, const std::vector<fy::MissingTexture>& missing,
    const std::filesystem::path& folder, std::string& status);

}  // namespace fyapp
