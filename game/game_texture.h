#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"
#include "game/game_data.h"

namespace fy {

// The stem of a game texture name: the text before its last ".", upper-cased
// (the whole name when there is no "."). Every comparison of a model's texture
// with a file, a list entry or the edited texture goes through it.
std::string textureStem(std::string_view name);

// One PNG or TGA file read from ART, in the file's own channel count.
struct ArtTexture {
  fw::Image image;
  std::string displayName;  // "ART\" + file name
  std::string source;
  std::optional<std::string> shadowedCopy;
};

// A texture resolved by stem for the preview. The stem is empty for the
// built-in magenta image.
struct GameTexture {
  fw::Image image;  // RGBA
  std::string displayName;
  std::string source;
  std::optional<std::string> shadowedCopy;
  std::string stem;
  int sizeClass = 0;
  std::vector<std::string> notes;
};

// A texture's "_N" and "_AO" companions combined as the preview shaders read
// them (R, G and A from "_N", B from "_AO").
struct GameSidecars {
  std::optional<fw::Image> combined;
  std::vector<std::string> notes;
};

// What findGameTexture found.
enum GameTextureResult { kTextureLoaded = 0, kTextureNotFound = 1, kTextureBadRawLength = 2 };

// The first usable stem.PNG, then stem.TGA, from ART through every layer. A
// file that is really another format, or cannot be decoded, is noted and
// skipped.
std::optional<ArtTexture> loadArtTexture(const GameData& gameData, std::string_view stem,
                                         std::vector<std::string>& notes);

// displayName " from " source, and " (shadowed copy: " label ")" when shadowed.
std::string describeArtSource(const ArtTexture& texture);

// The texture of a stem as the engine finds it: PNG, TGA, then RAW with its
// ACT palette (or DEFAULT.ACT, or black). `out` is filled only when loaded;
// its notes receive every note.
int findGameTexture(const GameData& gameData, std::string_view stem, GameTexture& out);

// The texture for a model's texture name; falls back to RUSTPLAT and then to
// a 2 x 2 magenta image, so it never fails for a missing or bad file.
GameTexture resolveModelTexture(const GameData& gameData, std::string_view name);

// The "_N" and "_AO" files of a texture name, combined.
GameSidecars loadSidecars(const GameData& gameData, std::string_view name);

// R and G from the normal image (128 when absent), A its alpha (0 when it has
// none or is absent), B the AO image's first channel nearest-sampled onto the
// normal's grid (255 when absent). None when both are absent.
std::optional<fw::Image> combineSidecars(const std::optional<fw::Image>& normal,
                                         const std::optional<fw::Image>& ao);

}  // namespace fy
