#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/path_resolver.h"
#include "game/pod_archive.h"
#include "game/upper.h"

namespace fy {

// The lookup layers consulted before the game: the user's Work folder (laid
// out like the game folder) and the files located by hand for texture names.
// Owners never change one in place: a change makes a new object.
struct LookupLayers {
  std::filesystem::path workFolder;
  std::map<std::string, std::filesystem::path> located;  // ROCK.RAW -> file
};

// The result of a lookup: the bytes (empty when only the sources were asked
// for), the label of the source used and of the next source that also holds
// the asset. Labels: "located", "work", a POD's list name, "loose".
struct AssetRead {
  std::vector<uint8_t> bytes;
  std::string source;
  std::optional<std::string> shadowed;
  // The file on disk of the source used; empty for an entry of a POD.
  std::filesystem::path file;
};

// One mounted game folder: the POD archives of its pod.ini, the loose files
// under it, and the shared lookup layers in front of both. Asset keys are the
// upper-cased folder, "\" and the upper-cased name; folders and files on disk
// are found without regard to ASCII case. Names that would leave the game or
// Work folder (absolute, drive letter, "..") or are not UTF-8 are never looked
// up on disk; POD lookups stay exact key lookups.
class GameData {
 public:
  std::filesystem::path root;
  std::vector<PodArchive> pods;
  std::vector<std::string> podNames;
  std::vector<std::filesystem::path> missingPods;
  std::vector<std::string> warnings;
  bool preferLoose = false;
  std::shared_ptr<const LookupLayers> layers;

  GameData() = default;
  // Mounts the folder; a missing or broken archive never throws.
  explicit GameData(std::filesystem::path gameFolder);

  bool hasPods() const { return !pods.empty(); }

  // Through every layer: located file, Work folder, then the game.
  std::optional<AssetRead> read(std::string_view folder, std::string_view name) const;
  // The game layer only, in the preview's order (loose first when preferred).
  std::optional<AssetRead> readGame(std::string_view folder, std::string_view name) const;
  // The game layer in the engine's own order: POD archives before loose files.
  std::optional<AssetRead> readGamePodsFirst(std::string_view folder, std::string_view name) const;
  std::optional<AssetRead> lookupGame(std::string_view folder, std::string_view name,
                                      bool looseFirst, bool readBytes) const;

  // Upper-case file names directly in the folder that end with one of the
  // extensions, sorted by byte value, without duplicates.
  std::vector<std::string> list(std::string_view folder, std::string_view extension) const;
  std::vector<std::string> list(std::string_view folder,
                                const std::vector<std::string>& extensions) const;
  std::vector<std::string> listGame(std::string_view folder,
                                    const std::vector<std::string>& extensions) const;
};

// The located file for an ART name, when it is an existing regular file.
std::filesystem::path findLocated(const std::shared_ptr<const LookupLayers>& layers,
                                  std::string_view folder, std::string_view name);
// The Work folder's file folder\name (found without regard to case).
std::filesystem::path findInWorkFolder(const std::shared_ptr<const LookupLayers>& layers,
                                       std::string_view folder, std::string_view name);
// A child of a folder matched without regard to ASCII case; empty when none.
std::filesystem::path findChildNoCase(const std::filesystem::path& folder, std::string_view name);
// The whole file; throws "<label> <path>: cannot be opened for reading".
std::vector<uint8_t> readLabelledFile(const std::filesystem::path& file, const std::string& label);
// Upper-cased, with a leading "." on every non-empty extension.
std::vector<std::string> normaliseExtensions(const std::vector<std::string>& extensions);
bool endsWith(std::string_view text, std::string_view suffix);

// Where a pod.ini entry lies on this file system: the Windows join of the
// entry to the game folder, with the part under the game folder (or under the
// file-system root) found without regard to case. A drive-letter path names
// nothing here and gives an empty path.
std::filesystem::path podListEntryPath(const std::filesystem::path& root, std::string_view entry);

}  // namespace fy
