#pragma once

// The folders behind the desktop program's texture lists and the file
// listings it shows: which folder a list source means, where an export goes by
// default, which image files a folder offers and in which order, and where the
// Work folder's models and trucks and a loose model's game folder are. Every
// function is free and keeps no state; folder listings fail soft.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_data.h"

namespace fy {

// Which texture list the desktop program shows; stored as an int, and any
// other value means no folder.
enum TextureListSource : int {
  kGameArtSource = 0,        // the game's Art folder
  kWorkArtSource = 1,        // the Work folder's child folder ART (any case)
  kTextureFolderSource = 2,  // the folder the user chose
};

// The folder a list source shows; empty when none.
std::filesystem::path textureSourceFolder(int source, const std::filesystem::path& gameArtFolder,
                                          const std::filesystem::path& workFolder,
                                          const std::filesystem::path& textureFolder);

// The default export folder for a list source. A non-empty override wins; the
// game's and the Work folder's Art folders are chosen only in the game's
// style; the texture folder in either style. Empty when none.
std::filesystem::path exportFolderForSource(int source, const std::filesystem::path& gameArtFolder,
                                            const std::filesystem::path& workFolder,
                                            const std::filesystem::path& textureFolder,
                                            const std::filesystem::path& overrideFolder,
                                            bool gameStyle);

// The first direct child folder (file-system order) whose UTF-8 name matches
// without regard to ASCII case; files of that name are passed over. Empty when
// none, when the parent is empty or when it cannot be listed.
std::filesystem::path findChildFolderNoCase(const std::filesystem::path& parent,
                                            std::string_view name);

// The PNG, TGA, JPG, JPEG and RAW files directly in the folder, generated maps
// left out, sorted by lessNoCase, as UTF-8 names as they are on disk. A folder
// that cannot be opened gives an empty list; an error between two entries
// throws std::filesystem::filesystem_error.
std::vector<std::string> listImageFiles(const std::filesystem::path& folder);

// Whether a file name is one of the generated maps: the part before the last
// ".", upper-cased, ends in "_N" or "_AO".
bool isGeneratedMapName(std::string_view fileName);

// The list order: upper-cased names byte by byte, then the names as passed.
bool lessNoCase(std::string_view a, std::string_view b);

// The upper-case names of the regular files with the extension (any case, one
// leading "." ignored) directly in the root's first child folder that matches
// the sub-folder name without regard to case. Listing errors end quietly.
std::set<std::string> listLooseFilesByExtension(const std::filesystem::path& root,
                                                std::string_view subFolder,
                                                std::string_view extension);

// The game folder of a loose model file: the parent of the nearest enclosing
// folder named "models" (any case); empty when there is none.
std::filesystem::path gameRootOfModelPath(const std::filesystem::path& modelFile);

// The POD list name the game itself loads MODELS\<name> from, even when the
// preview shows a loose copy; none when only a loose file (or nothing) holds
// it. Errors of the game layer pass through.
std::optional<std::string> modelPodSource(const GameData& gameData, std::string_view modelName);

}  // namespace fy
