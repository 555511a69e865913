/*
 * Maps a texture-list source to its folder, lists the image files a folder offers, and finds
 * folders and files without regard to ASCII case. File-system errors mostly become empty results
 * through std::error_code; only listImageFiles's step between entries can throw. Two further
 * helpers give a loose model's game folder and the POD list a model comes from.
 */
#include "game/texture_list.h"

#include <algorithm>
#include <system_error>

#include "core/image.h"
#include "game/path_checks.h"
#include "game/upper.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

// The text from the last "." to the end, upper-cased; empty without a ".".
std::string upperDotExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  // The dot is kept so the result compares directly with the listed extensions, e.g. "a.b.png"
  // gives ".PNG".
  return dot == std::string_view::npos ? std::string() : toUpper(std::string(name.substr(dot)));
}

bool isListedImageExtension(const std::string& extension) {
  for (const char* listed : {".PNG", ".TGA", ".JPG", ".JPEG", ".RAW"})
    if (extension == listed) return true;
  return false;
}

bool isRegularEntry(const fs::directory_entry& entry) {
  std::error_code ec;
  // An entry whose type cannot be read counts as not regular and is skipped.
  return entry.is_regular_file(ec);
}

std::string upperFileName(const fs::path& path) {
  return toUpper(fw::toUtf8(path.filename()));
}

}  // namespace

fs::path textureSourceFolder(int source, const fs::path& gameArtFolder, const fs::path& workFolder,
                             const fs::path& textureFolder) {
  switch (source) {
    case kGameArtSource:
      return gameArtFolder;
    case kWorkArtSource:
      return findChildFolderNoCase(workFolder, "ART");
    case kTextureFolderSource:
      return textureFolder;
    default:
      return {};
  }
}

fs::path exportFolderForSource(int source, const fs::path& gameArtFolder,
                               const fs::path& workFolder, const fs::path& textureFolder,
                               const fs::path& overrideFolder, bool gameStyle) {
  // The override wins for any source value, even one that names no folder.
  if (!overrideFolder.empty()) return overrideFolder;
  // Outside the game's style, only the texture folder source yields a folder.
  if (gameStyle && source == kGameArtSource) return gameArtFolder;
  if (gameStyle && source == kWorkArtSource) return findChildFolderNoCase(workFolder, "ART");
  if (source == kTextureFolderSource) return textureFolder;
  return {};
}

fs::path findChildFolderNoCase(const fs::path& parent, std::string_view name) {
  if (parent.empty()) return {};
  const std::string wanted = toUpper(std::string(name));
  std::error_code ec;
  fs::directory_iterator it(parent, ec);
  // A listing error ends the loop and returns an empty path, the same as no match.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    if (upperFileName(it->path()) == wanted) return it->path();
  }
  return {};
}

std::vector<std::string> listImageFiles(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  std::vector<std::string> names;
  // Unlike the other listings, ++it throws std::filesystem::filesystem_error when advancing fails.
  for (; it != fs::directory_iterator(); ++it) {
    if (!isRegularEntry(*it)) continue;
    std::string name = fw::toUtf8(it->path().filename());
    // For example, "ROCK_N.PNG" and "rock_ao.tga" are left out of the list.
    if (isListedImageExtension(upperDotExtension(name)) && !isGeneratedMapName(name))
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return lessNoCase(a, b); });
  return names;
}

bool isGeneratedMapName(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  const std::string stem =
      toUpper(std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot)));
  // Without a dot the whole name is the stem, so "A_N" counts as a generated map.
  return endsWith(stem, "_N") || endsWith(stem, "_AO");
}

bool lessNoCase(std::string_view a, std::string_view b) {
  const std::string upperA = toUpper(std::string(a));
  const std::string upperB = toUpper(std::string(b));
  if (upperA != upperB) return upperA < upperB;
  // Names equal apart from case fall back to byte order, keeping the order total: "A.png" (0x41)
  // sorts before "a.png" (0x61).
  return a < b;
}

std::set<std::string> listLooseFilesByExtension(const fs::path& root, std::string_view subFolder,
                                                std::string_view extension) {
  std::set<std::string> names;
  std::string wanted = toUpper(std::string(extension));
  // ".raw" and "raw" both become "RAW".
  if (!wanted.empty() && wanted.front() == '.') wanted.erase(wanted.begin());
  const fs::path folder = findChildFolderNoCase(root, subFolder);
  if (folder.empty()) return names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!isRegularEntry(*it)) continue;
    std::string upper = upperFileName(it->path());
    const size_t dot = upper.rfind('.');
    // Only the text after the last dot is compared, so "X.TAR.RAW" matches RAW and a name with no
    // dot never matches.
    if (dot != std::string::npos && upper.compare(dot + 1, std::string::npos, wanted) == 0)
      names.insert(std::move(upper));
  }
  return names;
}

fs::path gameRootOfModelPath(const fs::path& modelFile) {
  fs::path folder = modelFile.parent_path();
  // The walk stops at the root, whose parent is itself; for Game/Models/Sub/truck.bin it checks
  // Sub, then Models, and returns Game.
  while (!folder.empty() && folder != folder.parent_path()) {
    if (toLowerAsciiLetters(fw::toUtf8(folder.filename())) == "models") return folder.parent_path();
    folder = folder.parent_path();
  }
  return {};
}

std::optional<std::string> modelPodSource(const GameData& gameData, std::string_view modelName) {
  const std::optional<AssetRead> found =
      gameData.readGame("MODELS", toUpper(std::string(modelName)));
  if (!found) return std::nullopt;
  // A model read from a POD gives that source; a loose copy gives the POD it hides, if any.
  if (found->source != "loose") return found->source;
  if (found->shadowed && *found->shadowed != "loose") return found->shadowed;
  return std::nullopt;
}

}  // namespace fy
