/*
 * Builds the one-line texts shown around texture lists: why one copy of an asset shadows another,
 * whether a model uses a texture, the lines for the open model's textures, and summary counts.
 * appendTextureListEntries is the only stateful part. It reads the context's borrowed list and its
 * stem-to-positions and stem-to-game-file maps, and records each stem it handles. Calling it once
 * per texture name, for face textures and cycle frames alike, therefore lists each stem once.
 */
#include "game/texture_list_text.h"

#include <algorithm>

#include "game/game_texture.h"
#include "game/upper.h"

namespace fy {

namespace {

// The file part of a display name such as ART\ROCK.RAW, upper-cased.
std::string upperFilePart(std::string_view displayName) {
  // Either separator counts, so ART\ROCK.RAW and ART/ROCK.RAW both give ROCK.RAW; a name without
  // one is used whole.
  const size_t slash = displayName.find_last_of("\\/");
  return toUpper(
      std::string(slash == std::string_view::npos ? displayName : displayName.substr(slash + 1)));
}

std::string gameFileOf(const TextureListContext& context, const std::string& stem) {
  const auto it = context.gameFiles.find(stem);
  // An empty result means the game has no file for the stem, so none of that stem's list lines is
  // marked in game.
  return it == context.gameFiles.end() ? std::string() : upperFilePart(it->second);
}

const char* cycleFrameSuffix(bool cycleFrame) {
  return cycleFrame ? "  (cycle frame)" : "";
}

}  // namespace

std::string describeShadowing(std::string_view displayName, std::string_view source,
                              const std::optional<std::string>& shadowed) {
  if (!shadowed) return {};
  const std::string name(displayName);
  const std::string s(source);
  const std::string& h = *shadowed;
  // Checked in order: work over any label but work or located gives the first text; loose over any
  // non-loose label gives the second; work over work or located, or two non-loose labels, gives
  // the third; any other source over loose gives the last.
  if (s == "work" && h != "work" && h != "located")
    return name + " is in both work and " + h +
           "; in the preview the work copy wins; in game the " + h + " copy is used";
  if (h != "loose" && s == "loose")
    return "showing loose " + name + "; in game the " + h + " copy wins";
  if (h != "loose") return name + " is in both " + s + " and " + h + "; " + s + " wins";
  return "loose " + name + " is overridden by " + s;
}

bool containsTextureStem(const std::vector<std::string>& names, std::string_view upperStem) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return textureStem(name) == upperStem; });
}

bool sameTextureStem(std::string_view key, std::string_view name) {
  if (key.empty() || name.empty()) return false;
  return textureStem(name) == toUpper(std::string(key));
}

std::string unusedTextureNote(const BinModel& model, std::string_view key) {
  const std::string upper = toUpper(std::string(key));
  if (containsTextureStem(model.textureNames, upper) ||
      containsTextureStem(model.cycleFrames, upper))
    return {};
  return "this model doesn't use " + upper;
}

void appendTextureListEntries(TextureListContext& context, std::string_view textureName,
                              bool cycleFrame) {
  const std::string stem = textureStem(textureName);
  // The stem is marked before the lookup, so a repeated name, or a stem met as both face texture
  // and cycle frame, adds nothing the second time, found or not.
  if (stem.empty() || !context.handled.insert(stem).second) return;
  const std::string gameFile = gameFileOf(context, stem);
  const auto found = context.positions.find(stem);
  if (found == context.positions.end() || found->second.empty()) {
    context.entries.push_back(
        {stem, -1, false, cycleFrame, stem + " (missing)" + cycleFrameSuffix(cycleFrame)});
    return;
  }
  // Several list files can share a stem; each gets its own line, and only one whose upper-cased
  // name equals the game file's part is marked in game.
  for (const int position : found->second) {
    const std::string& listName = context.list.at(static_cast<size_t>(position));
    const bool inGame = !gameFile.empty() && gameFile == toUpper(listName);
    std::string text = listName + (inGame ? "  <- in game" : "") + cycleFrameSuffix(cycleFrame);
    context.entries.push_back({listName, position, inGame, cycleFrame, std::move(text)});
  }
}

void appendCount(std::vector<std::string>& lines, std::size_t count, std::string_view label) {
  if (count > 0) lines.push_back(std::to_string(count) + " " + std::string(label));
}

}  // namespace fy
