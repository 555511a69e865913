#pragma once

// Files the user supplies for textures that a model names but no layer holds:
// one file picked by hand, or a whole folder tree searched for files named
// like the missing textures. The results are located-file entries (upper-case
// STEM.EXT -> file, EXT one of PNG, TGA, RAW, and ACT for a RAW's palette) for
// LookupLayers::located. File-system errors never escape.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fy {

using LocatedEntries = std::map<std::string, std::filesystem::path>;

// The located files found by a folder search and what the game would do with
// several candidates.
struct FolderTextureIndex {
  LocatedEntries files;
  std::vector<std::string> warnings;
};

// One file of a searched tree named like a wanted texture.
struct FolderTextureCandidate {
  std::string name;          // STEM.EXT, upper case
  int depth = 0;             // 1 directly in the searched folder
  std::string upperRelPath;  // relPath upper-cased
  std::string relPath;       // relative to the searched folder, UTF-8, "/"-joined
  std::filesystem::path path;
};

// The order the game would pick candidates in: the shallowest first, then by
// the upper-case relative path, then by the relative path as found.
bool lessFolderCandidate(const FolderTextureCandidate& a, const FolderTextureCandidate& b);

// The entries that make `file` stand in for the texture: the texture's stem
// with the file's extension (PNG, TGA or RAW), and for a RAW the palette
// beside it (same stem, else DEFAULT.ACT). Empty for any other file.
LocatedEntries locatedEntriesFor(std::string_view textureName, const std::filesystem::path& file);

// Searches the folder and its sub-folders (symbolic links not followed,
// unreadable folders skipped) for PNG, TGA and RAW files, with their palettes,
// named like the textures. Every candidate name is entered, each with its
// first candidate in lessFolderCandidate order; a stem with several
// candidates adds a warning naming the file the game would use.
FolderTextureIndex indexTextureFolder(const std::filesystem::path& root,
                                      const std::vector<std::string>& textureNames);

}  // namespace fy
