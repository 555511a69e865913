#pragma once

// The one-line texts around the texture lists: shadowed copies, textures a
// model does not use, the lines of the open model's texture list and counts
// in summaries. Texture names are compared by their textureStem.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/bin_model.h"

namespace fy {

// One line of the list of the open model's textures.
struct TextureListEntry {
  std::string name;         // the list's file name, or the stem when missing
  int index = -1;           // position in the shown texture list, -1 when missing
  bool inGame = false;      // this list file is the copy the game uses
  bool cycleFrame = false;  // a texture-cycle frame rather than a face texture
  std::string text;         // the line shown
};

// What appendTextureListEntries reads and fills. The inputs are borrowed and
// must outlive the context.
struct TextureListContext {
  const std::vector<std::string>& list;                      // shown file names
  const std::map<std::string, std::vector<int>>& positions;  // stem -> list positions
  const std::map<std::string, std::string>& gameFiles;       // stem -> "ART\ROCK.RAW"
  std::set<std::string> handled;                             // stems already listed
  std::vector<TextureListEntry> entries;                     // the output
};

// Why another copy of an asset is not the one used; empty when nothing is
// shadowed. `source` and `shadowed` are lookup source labels.
std::string describeShadowing(std::string_view displayName, std::string_view source,
                              const std::optional<std::string>& shadowed);

// Whether some name has exactly this (upper-case) stem.
bool containsTextureStem(const std::vector<std::string>& names, std::string_view upperStem);

// Whether the name's stem is the key upper-cased; false when either is empty.
bool sameTextureStem(std::string_view key, std::string_view name);

// "this model doesn't use KEY" when neither the face textures nor the cycle
// frames of the model have the key's stem; empty otherwise.
std::string unusedTextureNote(const BinModel& model, std::string_view key);

// Appends the lines for one texture name of the open model: its list files,
// or one "(missing)" line; a stem already handled adds nothing.
void appendTextureListEntries(TextureListContext& context, std::string_view textureName,
                              bool cycleFrame);

// Appends "<count> <label>" when the count is above 0.
void appendCount(std::vector<std::string>& lines, std::size_t count, std::string_view label);

}  // namespace fy
