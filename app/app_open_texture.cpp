// Opening a source texture (from the game by name or from any image file)
// and a UV mask for it. Each is a user action: its failures become an error
// message, and nothing is installed unless everything loaded.

#include "app/app.h"
#include "core/gutters.h"
#include "core/image_files.h"
#include "game/source_image.h"
#include "game/upper.h"

namespace {

// True when text ends with suffix; the size check comes first so the offset passed to compare
// cannot wrap below zero. For example, "ROCK.RAW" with ".RAW" compares the last four characters.
bool endsWith(const std::string& text, const char* suffix) {
  const std::string tail(suffix);
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Formats a size for messages; for example, 512 and 256 give "512x256".
std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

void App::openGameTexture(const std::string& name) {
  // Without game data there is nothing to load from, so the call returns silently with no error.
  if (!gameData) return;
  try {
    std::vector<std::string> warnings;
    std::string displayName;
    std::filesystem::path file;
    // Besides the image, the loader fills warnings, the display name and the file it came from
    // through its out-parameters. If it throws, nothing below runs and the previous source and
    // paths stay.
    fw::Image image = fy::loadGameTexture(*gameData, name, warnings, &displayName, &file);
    // This is a case-sensitive test on the display name. The length of at least 5 means a name
    // that is only ".RAW" does not count.
    const bool isRaw = displayName.size() >= 5 && endsWith(displayName, ".RAW");
    setSource(std::move(image), displayName, fy::textureStem(name), isRaw, std::move(warnings));
    // A game texture clears the file path, and openTextureFile clears gameTextureName, so only one
    // of the two is set at a time.
    textureFilePath.clear();
    gameTextureName = displayName;
    sourceFilePath = file;
  } catch (const std::exception& e) {
    pushError("Could not load " + name + " from the game: " + e.what());
  }
}

void App::openTextureFile(const std::filesystem::path& path) {
  try {
    std::vector<std::string> warnings;
    const std::filesystem::path gameRoot = gameData ? gameData->root : std::filesystem::path();
    fw::Image image = fy::loadTextureFile(path, gameRoot, warnings);
    // Letters are lowered first, so ".RAW" and ".Raw" both count as raw here, unlike the
    // case-sensitive test for game names.
    const bool isRaw = fy::toLowerAsciiLetters(fw::toUtf8(path.extension())) == ".raw";
    const std::string name = fw::toUtf8(path.filename());
    setSource(std::move(image), name, fy::textureStem(name), isRaw, std::move(warnings));
    textureFilePath = path;
    gameTextureName.clear();
    sourceFilePath = path;
  } catch (const std::exception& e) {
    pushError("Could not load " + fw::toUtf8(path) + ": " + e.what());
  }
}

void App::openMask(const std::filesystem::path& path) {
  try {
    fw::Image mask = fw::maskFromImage(fw::loadImage(path));
    // A sourceWidth of 0 means no texture is open, so any mask size is accepted. Otherwise, for
    // example, a 1024x512 mask on a 512x512 texture is refused and the current mask stays.
    if (sourceWidth > 0 && (mask.width != sourceWidth || mask.height != sourceHeight)) {
      pushError("UV mask is " + sizeText(mask.width, mask.height) + " but the texture is " +
                sizeText(sourceWidth, sourceHeight) + "; the mask was not applied.");
      return;
    }
    // These are kept so that setSource can report the old mask's size if a new texture later drops
    // it.
    maskWidth = mask.width;
    maskHeight = mask.height;
    pipeline.setMask(std::move(mask));
    maskName = fw::toUtf8(path.filename());
    maskFilePath = path;
    regenerate();
  } catch (const std::exception& e) {
    pushError("Could not load mask " + fw::toUtf8(path) + ": " + e.what());
  }
}
