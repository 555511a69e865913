/*
 * Loads preview textures from two places: the game's own Art data through GameData, and a user's
 * file on disk. A RAW texture needs a palette, looked up as STEM.ACT, then DEFAULT.ACT. A short
 * palette or a default one is added to the caller's warnings list instead of failing the load.
 * Decoder length errors are rethrown as std::runtime_error with a lead-in naming the texture, so
 * callers catch a single exception type.
 */
#include "game/source_image.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/image_files.h"
#include "core/parent_folder.h"
#include "game/game_texture.h"
#include "game/path_checks.h"
#include "game/path_resolver.h"
#include "game/raw_texture.h"
#include "game/whole_file.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

std::string shortPaletteWarning(const std::string& stem, size_t length) {
  return "short palette for " + stem + ".RAW: " + std::to_string(length) + " bytes (needs 768)";
}

// The decoded RAW, with the decoder's length message behind the lead-in.
fw::Image decodeRawOrThrow(const std::vector<uint8_t>& bytes, const ActPalette& palette,
                           const std::string& lead) {
  try {
    return decodeRawTexture(bytes, palette);
  } catch (const std::invalid_argument& e) {
    // e.what() is already rawLengthMessage, so the text reads like "cannot load X.RAW: RAW texture
    // is 100 bytes; only 1024, 4096 and 65536 are valid".
    throw std::runtime_error(lead + e.what());
  }
}

// The size of a regular file; "cannot open <path>" when it has none.
uintmax_t rawFileSize(const fs::path& file) {
  std::error_code ec;
  uintmax_t size = 0;
  if (fs::is_regular_file(file, ec)) size = fs::file_size(file, ec);
  // Any error code, and any path that is not a regular file (a folder or a missing path), ends
  // here with the same message.
  if (ec || !fs::is_regular_file(file, ec))
    throw std::runtime_error("cannot open " + fw::toUtf8(file));
  return size;
}

// The first 768 bytes of a palette file and the file's full length.
ActPalette readPaletteFile(const fs::path& file, uintmax_t& length) {
  std::error_code ec;
  // The length is taken before the read so the check below can tell a short file from a failed
  // read.
  length = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in.is_open()) throw std::runtime_error("cannot open " + fw::toUtf8(file));
  char bytes[kActPaletteSize] = {};
  in.read(bytes, kActPaletteSize);
  const auto got = static_cast<size_t>(in.gcount());
  // The read must yield min(length, 768) bytes: all 500 bytes of a 500-byte file, or 768 bytes of
  // a 2000-byte one. Anything less is reported like a failed open.
  if (got < std::min<uintmax_t>(length, kActPaletteSize))
    throw std::runtime_error("cannot open " + fw::toUtf8(file));
  // Only the bytes actually read are passed on, so a short file fills the start of a black
  // palette.
  return paletteFromBytes(reinterpret_cast<const uint8_t*>(bytes), got);
}

// The palette file of a RAW opened from disk, and whether it is a default one.
fs::path findRawPalette(const fs::path& folder, const fs::path& gameDir, const std::string& stem,
                        bool& isDefault) {
  isDefault = false;
  if (auto own = findFileNoCase(folder, stem + ".ACT")) return *own;
  // Set before both fallbacks, so every DEFAULT.ACT that is returned reports as default.
  isDefault = true;
  if (auto beside = findFileNoCase(folder, "DEFAULT.ACT")) return *beside;
  // The game's Art folder may be spelled in any case.
  if (const fs::path art = resolveNoCase(gameDir, "Art"); !art.empty())
    if (auto inGame = findFileNoCase(art, "DEFAULT.ACT")) return *inGame;
  throw std::runtime_error("no palette for " + stem + ".RAW: there is no " + stem +
                           ".ACT beside it and no DEFAULT.ACT in its folder or the game's Art "
                           "folder");
}

}  // namespace

std::string defaultPaletteWarning(std::string_view stem) {
  const std::string s(stem);
  return "no " + s + ".ACT beside " + s +
         ".RAW; using DEFAULT.ACT (rare \xE2\x80\x94 check the palette)";
}

fw::Image loadGameTexture(const GameData& gameData, std::string_view name,
                          std::vector<std::string>& warnings, std::string* label, fs::path* file) {
  const std::string upper = toUpper(name);
  const std::string stem = textureStem(upper);
  // ext keeps the dot, e.g. ".RAW" for "FOO.RAW". A name without a dot gets an empty ext and is
  // refused below, but only after the lookup, so a missing file is reported as not found first.
  const size_t dot = upper.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : upper.substr(dot);

  auto read = gameData.readGame("ART", upper);
  // Data that is present but empty is treated as not found.
  if (!read || read->bytes.empty())
    throw std::runtime_error(upper + " was not found in the game's Art folders");
  fw::Image image;
  if (ext != ".RAW") {
    if (ext != ".PNG" && ext != ".TGA")
      throw std::runtime_error(upper + " is not a RAW, PNG or TGA texture");
    image = fw::decodeImage(read->bytes, "ART\\" + upper);
  } else {
    bool isDefault = false;
    auto act = gameData.readGame("ART", stem + ".ACT");
    if (!act) {
      act = gameData.readGame("ART", "DEFAULT.ACT");
      isDefault = true;
    }
    if (!act)
      throw std::runtime_error("no palette for " + stem + ".RAW: there is no " + stem +
                               ".ACT and no DEFAULT.ACT in the game's Art folders");
    // A short palette is still used; it only adds a warning.
    if (act->bytes.size() < kActPaletteSize)
      warnings.push_back(shortPaletteWarning(stem, act->bytes.size()));
    image = decodeRawOrThrow(read->bytes, paletteFromBytes(act->bytes.data(), act->bytes.size()),
                             "cannot load " + upper + ": ");
    // The warning is added only after decoding succeeds, so a failed decode leaves no
    // default-palette warning; the same holds in loadSourceImage.
    if (isDefault) warnings.push_back(defaultPaletteWarning(stem));
  }
  if (label != nullptr) *label = "ART\\" + upper;
  if (file != nullptr) *file = read->file;
  return image;
}

fw::Image loadSourceImage(const fs::path& file, const fs::path& gameDir,
                          std::vector<std::string>& warnings) {
  // Only the extension decides; the comparison is on ASCII lower case, so ".RAW" and ".Raw" both
  // take the palette path.
  if (toLowerAsciiLetters(fw::toUtf8(file.extension())) != ".raw") return fw::loadImage(file);
  const std::string stem = transformAscii(fw::toUtf8(file.stem()), ::toupper);
  const fs::path folder = fw::parentFolder(file);

  // The length is known before anything is read, so a huge file with a RAW
  // name is refused without reading it.
  const uintmax_t length = rawFileSize(file);
  bool isDefault = false;
  // The palette is found and read before the length check, so a missing palette is reported ahead
  // of a bad length.
  const fs::path paletteFile = findRawPalette(folder, gameDir, stem, isDefault);
  uintmax_t paletteLength = 0;
  const ActPalette palette = readPaletteFile(paletteFile, paletteLength);
  if (paletteLength < kActPaletteSize)
    warnings.push_back("short palette: " + fw::toUtf8(paletteFile) + " is " +
                       std::to_string(paletteLength) + " bytes (needs 768)");
  // Clamping to SIZE_MAX keeps the cast from wrapping where size_t is narrower; any length other
  // than the three RAW sizes, say 2000, throws before the data is read.
  if (rawTextureSide(static_cast<size_t>(std::min<uintmax_t>(length, SIZE_MAX))) == 0)
    throw std::runtime_error(stem + ".RAW: " + rawLengthMessage(length));
  auto bytes = readWholeFile(file);
  if (!bytes) throw std::runtime_error("cannot open " + fw::toUtf8(file));
  fw::Image image = decodeRawOrThrow(*bytes, palette, stem + ".RAW: ");
  if (isDefault) warnings.push_back(defaultPaletteWarning(stem));
  return image;
}

}  // namespace fy
