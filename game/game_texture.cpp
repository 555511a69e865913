/*
 * Turns a texture name into an image from the game data. loadArtTexture tries ART PNG and then TGA
 * through every lookup layer. findGameTexture falls back to an ART RAW file with its ACT palette.
 * resolveModelTexture falls back further to RUSTPLAT and finally to a 2x2 magenta image. Each
 * skipped file, substitute palette or fallback is recorded as a note on the result. loadSidecars
 * loads the _N and _AO companions, and combineSidecars packs them into one RGBA image with the AO
 * in the blue channel.
 */
#include "game/game_texture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/image_files.h"
#include "game/engine_texture.h"
#include "game/raw_texture.h"

namespace fy {

namespace {

// The length check keeps memcmp within the bytes; at allows a signature at an offset.
bool startsWithBytes(const std::vector<uint8_t>& bytes, size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() &&
         std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The kind of a file that is neither PNG nor TGA, judged by its first bytes;
// empty when it may be either.
std::string otherImageKind(const std::vector<uint8_t>& bytes) {
  if (startsWithBytes(bytes, 0, "\xFF\xD8\xFF")) return "JPEG";
  if (startsWithBytes(bytes, 0, "GIF8")) return "GIF";
  if (startsWithBytes(bytes, 0, "BM")) return "BMP";
  if (startsWithBytes(bytes, 0, "DDS ")) return "DDS";
  // WebP is a RIFF file with its own tag at offset 8.
  if (startsWithBytes(bytes, 0, "RIFF") && startsWithBytes(bytes, 8, "WEBP")) return "WebP";
  return {};
}

void appendNotes(std::vector<std::string>& to, const std::vector<std::string>& notes) {
  to.insert(to.end(), notes.begin(), notes.end());
}

fw::Image magentaImage() {
  // Each of the four pixels is set to opaque magenta (255, 0, 255, 255).
  fw::Image image(2, 2, 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 255;
    image.pixels[i + 1] = 0;
    image.pixels[i + 2] = 255;
    image.pixels[i + 3] = 255;
  }
  return image;
}

// The palette of stem.RAW: stem.ACT, else DEFAULT.ACT, else black.
ActPalette rawPalette(const GameData& gameData, const std::string& stem,
                      std::vector<std::string>& notes) {
  if (auto act = gameData.read("ART", stem + ".ACT")) {
    // A short palette is noted but still used; paletteFromBytes is given the actual size.
    if (act->bytes.size() < kActPaletteSize) notes.push_back("short palette: " + stem + ".ACT");
    return paletteFromBytes(act->bytes.data(), act->bytes.size());
  }
  if (auto fallback = gameData.read("ART", "DEFAULT.ACT")) {
    notes.emplace_back("default palette");
    return paletteFromBytes(fallback->bytes.data(), fallback->bytes.size());
  }
  notes.emplace_back("missing palette");
  return ActPalette{};
}

}  // namespace

std::string textureStem(std::string_view name) {
  // The last dot ends the stem, e.g. "a.b.raw" gives "A.B"; a name without a dot is upper-cased
  // whole.
  const size_t dot = name.rfind('.');
  return toUpper(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::optional<ArtTexture> loadArtTexture(const GameData& gameData, std::string_view stem,
                                         std::vector<std::string>& notes) {
  // PNG is tried before TGA; the first file that decodes wins.
  for (const char* extension : {"PNG", "TGA"}) {
    const std::string name = std::string(stem) + "." + extension;
    const std::string label = "ART\\" + name;
    auto read = gameData.read("ART", name);
    // A missing or empty file is skipped without a note.
    if (!read || read->bytes.empty()) continue;
    // Signatures are checked before decoding, so a mislabelled file gets a note naming its real
    // kind.
    if (std::string kind = otherImageKind(read->bytes); !kind.empty()) {
      notes.push_back(label + " is actually a " + kind + ", ignored");
      continue;
    }
    fw::Image image;
    try {
      image = fw::decodeImage(read->bytes, label);
    } catch (const std::runtime_error&) {
      notes.push_back(label + " is not a readable PNG/TGA, ignored");
      continue;
    }
    return ArtTexture{std::move(image), label, read->source, read->shadowed};
  }
  return std::nullopt;
}

std::string describeArtSource(const ArtTexture& texture) {
  std::string text = texture.displayName + " from " + texture.source;
  if (texture.shadowedCopy) text += " (shadowed copy: " + *texture.shadowedCopy + ")";
  return text;
}

// out's image fields are filled only on kTextureLoaded; notes from failed PNG/TGA attempts are
// appended whatever the result.
int findGameTexture(const GameData& gameData, std::string_view stemView, GameTexture& out) {
  const std::string stem(stemView);
  std::vector<std::string> loaderNotes;
  if (auto art = loadArtTexture(gameData, stem, loaderNotes)) {
    out.image = fw::toRgba(art->image);
    out.displayName = std::move(art->displayName);
    out.source = std::move(art->source);
    out.shadowedCopy = std::move(art->shadowedCopy);
    // A loaded PNG/TGA is classed by its larger side, while a RAW uses rawTextureSide's value.
    out.sizeClass = sideSizeClass(std::max(out.image.width, out.image.height));
    out.stem = stem;
    appendNotes(out.notes, loaderNotes);
    return kTextureLoaded;
  }
  appendNotes(out.notes, loaderNotes);
  auto raw = gameData.read("ART", stem + ".RAW");
  if (!raw || raw->bytes.empty()) return kTextureNotFound;
  const size_t length = raw->bytes.size();
  const int side = rawTextureSide(length);
  if (side == 0) {
    out.notes.push_back("invalid RAW length: " + stem + ".RAW is " + std::to_string(length) +
                        " bytes (needs 1024, 4096 or 65536)");
    return kTextureBadRawLength;
  }
  const ActPalette palette = rawPalette(gameData, stem, out.notes);
  out.image = decodeRawTexture(raw->bytes, palette);
  out.displayName = "ART\\" + stem + ".RAW";
  out.source = std::move(raw->source);
  out.shadowedCopy = std::move(raw->shadowed);
  out.sizeClass = side;
  out.stem = stem;
  return kTextureLoaded;
}

// A bad RAW length skips the RUSTPLAT attempt and goes straight to the magenta image, keeping the
// length note.
GameTexture resolveModelTexture(const GameData& gameData, std::string_view name) {
  const std::string stem = textureStem(name);
  GameTexture texture;
  const int result = findGameTexture(gameData, stem, texture);
  if (result == kTextureLoaded) return texture;
  if (result == kTextureNotFound) {
    texture.notes.push_back("missing: " + stem + ".RAW");
    GameTexture fallback;
    if (findGameTexture(gameData, "RUSTPLAT", fallback) == kTextureLoaded) {
      texture.notes.emplace_back("RUSTPLAT fallback");
      appendNotes(texture.notes, fallback.notes);
      // The result carries the requested texture's notes, then "RUSTPLAT fallback", then
      // RUSTPLAT's own notes; its stem is RUSTPLAT.
      fallback.notes = std::move(texture.notes);
      return fallback;
    }
    texture.notes.emplace_back("missing: RUSTPLAT.RAW");
  }
  texture.image = magentaImage();
  texture.displayName.clear();
  texture.source.clear();
  texture.shadowedCopy.reset();
  texture.sizeClass = 32;
  texture.stem.clear();
  return texture;
}

GameSidecars loadSidecars(const GameData& gameData, std::string_view name) {
  const std::string stem = textureStem(name);
  std::vector<std::string> loaderNotes;
  // Both loads share loaderNotes, which are appended after the descriptions of what was found.
  const auto normal = loadArtTexture(gameData, stem + "_N", loaderNotes);
  const auto ao = loadArtTexture(gameData, stem + "_AO", loaderNotes);
  GameSidecars sidecars;
  if (normal) sidecars.notes.push_back(describeArtSource(*normal));
  if (ao) sidecars.notes.push_back(describeArtSource(*ao));
  appendNotes(sidecars.notes, loaderNotes);
  if (ao && !normal) sidecars.notes.emplace_back("_AO only: flat _N synthesised");
  if (ao && normal &&
      (ao->image.width != normal->image.width || ao->image.height != normal->image.height)) {
    sidecars.notes.push_back("_AO " + std::to_string(ao->image.width) + "x" +
                             std::to_string(ao->image.height) + " nearest-sampled to the _N grid " +
                             std::to_string(normal->image.width) + "x" +
                             std::to_string(normal->image.height));
  }
  std::optional<fw::Image> normalImage, aoImage;
  if (normal) normalImage = normal->image;
  if (ao) aoImage = ao->image;
  sidecars.combined = combineSidecars(normalImage, aoImage);
  return sidecars;
}

std::optional<fw::Image> combineSidecars(const std::optional<fw::Image>& normal,
                                         const std::optional<fw::Image>& ao) {
  if (!normal && !ao) return std::nullopt;
  fw::Image out;
  if (normal) {
    out = fw::toRgba(*normal);
    // Normals without an alpha channel get alpha 0 after the RGBA conversion.
    if (normal->channels == 1 || normal->channels == 3)
      for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 0;
  } else {
    ao->validate("combineSidecars: ao");
    out = fw::Image(ao->width, ao->height, 4);
    // Without a normal, red and green are set to 128 over the AO's size.
    for (size_t i = 0; i < out.pixels.size(); i += 4) out.pixels[i] = out.pixels[i + 1] = 128;
  }
  if (!ao) {
    // Without an AO, blue is 255 in every pixel.
    for (size_t i = 2; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return out;
  }
  const fw::Image a = fw::toRgba(*ao);
  // Nearest-neighbour index from*at/to, clamped to from-1 and computed in 64 bits; e.g. an AO 64
  // wide on a 128-wide normal maps x=127 to 63, and equal sizes map each index to itself.
  const auto sample = [](int64_t at, int64_t from, int64_t to) {
    const int64_t s = from == to ? at : from * at / to;
    return static_cast<int32_t>(std::min(s, from - 1));
  };
  for (int32_t y = 0; y < out.height; ++y) {
    const int32_t sy = sample(y, a.height, out.height);
    for (int32_t x = 0; x < out.width; ++x)
      out.at(x, y, 2) = a.texel(sample(x, a.width, out.width), sy, 0);
  }
  return out;
}

}  // namespace fy
