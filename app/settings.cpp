#include "app/settings.h"

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "core/image.h"
#include "core/image_files.h"
#include "core/json_file.h"
#include "game/path_resolver.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const char* const kSettingsFileName = "Brindlemoor_settings.json";
const char* const kLegacySettingsFileName = "quillfen_settings.json";
const char* const kUnreadableCopySuffix = ".unreadable";

// Field readers. Each returns whether the key was acceptable: an absent key
// is acceptable and leaves the field; a key of the wrong type is not.

bool readBool(const json& object, const char* key, bool& field) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  field = it->get<bool>();
  return true;
}

bool readString(const json& object, const char* key, std::string& field) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  field = it->get<std::string>();
  return true;
}

// The parser has already checked that strings are UTF-8, which is how
// paths are held here.
bool readPath(const json& object, const char* key, fs::path& field) {
  std::string text;
  if (!readString(object, key, text)) return false;
  if (object.contains(key)) field = fs::path(text);
  return true;
}

// A JSON integer (signed or unsigned) inside min..max; an absent key is not
// acceptable here.
bool readIntInRange(const json& object, const char* key, int64_t min, int64_t max, int& field) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(max) || (min > 0 && value < static_cast<uint64_t>(min)))
      return false;
    field = static_cast<int>(value);
    return true;
  }
  const int64_t value = it->get<int64_t>();
  if (value < min || value > max) return false;
  field = static_cast<int>(value);
  return true;
}

WindowRect readWindowRect(const json& root) {
  const auto it = root.find("window");
  if (it == root.end() || !it->is_object()) return WindowRect{};
  const json& block = *it;
  WindowRect rect;
  const bool ok = readIntInRange(block, "x", -1000000, 1000000, rect.x) &&
                  readIntInRange(block, "y", -1000000, 1000000, rect.y) &&
                  readIntInRange(block, "width", 1, 32768, rect.width) &&
                  readIntInRange(block, "height", 1, 32768, rect.height) &&
                  block.contains("maximized") && block["maximized"].is_boolean();
  if (!ok) return WindowRect{};
  rect.maximized = block["maximized"].get<bool>();
  rect.valid = true;
  return rect;
}

bool readPatterns(const json& block, NamePatterns& patterns) {
  const auto it = block.find("patterns");
  if (it == block.end()) return true;
  if (!it->is_object()) return false;
  return readString(*it, "normal", patterns.normal) && readString(*it, "ao", patterns.ao) &&
         readString(*it, "specular", patterns.specular) &&
         readString(*it, "displacement", patterns.displacement);
}

bool readFormat(const json& block, ExportFormat& format) {
  std::string text = "png";
  if (!readString(block, "format", text)) return false;
  if (text != "png" && text != "tga") return false;
  format = text == "tga" ? 1 : 0;
  return true;
}

// The "export" block is taken whole or not at all.
ExportSettings readExportSettings(const json& root) {
  const auto it = root.find("export");
  if (it == root.end() || !it->is_object()) return ExportSettings{};
  const json& block = *it;
  ExportSettings s;
  const bool ok =
      readBool(block, "hexrallyStyle", s.hexrallyStyle) &&
      readPath(block, "folderHexrally", s.folderHexrally) &&
      readPath(block, "folderFree", s.folderFree) &&
      readPath(block, "extrasFolder", s.extrasFolder) && readBool(block, "ao", s.ao) &&
      readBool(block, "extras", s.extras) && readBool(block, "normalFree", s.normalFree) &&
      readBool(block, "aoFree", s.aoFree) && readBool(block, "specularFree", s.specularFree) &&
      readBool(block, "displacementFree", s.displacementFree) && readFormat(block, s.format) &&
      readPatterns(block, s.patterns);
  return ok ? s : ExportSettings{};
}

// "work" 1, "folder" 2, anything else 0; when absent, the texture folder
// decides.
int readTextureSource(const json& root, const fs::path& textureFolder) {
  const auto it = root.find("textureSource");
  if (it == root.end()) return textureFolder.empty() ? 0 : 2;
  if (!it->is_string()) return 0;
  const std::string& text = it->get_ref<const std::string&>();
  return text == "work" ? 1 : text == "folder" ? 2 : 0;
}

Settings settingsFromJson(const json& root) {
  Settings s;
  if (!root.is_object()) return s;
  std::string text;
  if (root.contains("gameDir") && readString(root, "gameDir", text)) s.gameDir = fs::path(text);
  s.window = readWindowRect(root);
  s.exportSettings = readExportSettings(root);
  text.clear();
  if (readString(root, "textureFolder", text)) s.textureFolder = fs::path(text);
  readBool(root, "hideAtlasWarning", s.hideAtlasWarning);
  text.clear();
  if (readString(root, "workFolder", text)) s.workFolder = fs::path(text);
  s.textureSource = readTextureSource(root, s.textureFolder);
  return s;
}

const char* textureSourceName(int source) {
  return source == 1 ? "work" : source == 2 ? "folder" : "game";
}

json exportJson(const ExportSettings& e) {
  return json{{"hexrallyStyle", e.hexrallyStyle},
              {"folderHexrally", fw::toUtf8(e.folderHexrally)},
              {"folderFree", fw::toUtf8(e.folderFree)},
              {"extrasFolder", fw::toUtf8(e.extrasFolder)},
              {"patterns",
               {{"normal", e.patterns.normal},
                {"ao", e.patterns.ao},
                {"specular", e.patterns.specular},
                {"displacement", e.patterns.displacement}}},
              {"ao", e.ao},
              {"extras", e.extras},
              {"normalFree", e.normalFree},
              {"aoFree", e.aoFree},
              {"specularFree", e.specularFree},
              {"displacementFree", e.displacementFree},
              {"format", e.format == 1 ? "tga" : "png"}};
}

json settingsJson(const Settings& s) {
  json root = {{"gameDir", fw::toUtf8(s.gameDir)},
               {"textureFolder", fw::toUtf8(s.textureFolder)},
               {"hideAtlasWarning", s.hideAtlasWarning},
               {"workFolder", fw::toUtf8(s.workFolder)},
               {"textureSource", textureSourceName(s.textureSource)},
               {"export", exportJson(s.exportSettings)}};
  if (s.window.valid)
    root["window"] = {{"x", s.window.x},
                      {"y", s.window.y},
                      {"width", s.window.width},
                      {"height", s.window.height},
                      {"maximized", s.window.maximized}};
  return root;
}

bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// Keeps a copy of the file's bytes, replacing whatever entry has the copy's
// name (a link there itself, never the file it points to). Returns why no
// copy could be kept; empty when it was.
std::string keepCopy(const fs::path& file, const fs::path& copy) {
  std::error_code error;
  fs::remove(copy, error);
  if (!error) fs::copy_file(file, copy, error);
  return error ? error.message() : std::string();
}

std::string unreadableText(const fs::path& file, const std::string& reason) {
  return "Could not read the settings file " + fw::toUtf8(file) + ": " + reason + ".";
}

// Keeps the bytes of a current file that could not be read beside it, before
// a save can overwrite them, and says so. Anything but a regular file holds
// no bytes that a save could lose.
std::string keepUnreadableFile(const fs::path& file, const std::string& reason) {
  std::error_code error;
  if (!fs::is_regular_file(file, error))
    return unreadableText(file, reason) + " Defaults are used.";
  fs::path copy = file;
  copy += kUnreadableCopySuffix;
  const std::string failure = keepCopy(file, copy);
  if (failure.empty()) {
    return unreadableText(file, reason) + " Its contents were kept as " + fw::toUtf8(copy) +
           "; defaults are used.";
  }
  return unreadableText(file, reason) + " Its contents could not be kept as " + fw::toUtf8(copy) +
         " (" + failure + "); defaults are used, and the next save of the settings replaces it.";
}

}  // namespace

fs::path settingsPath(const fs::path& folder) {
  return folder / kSettingsFileName;
}

Settings loadSettings(const fs::path& folder, std::string* startNotice) {
  const fs::path current = settingsPath(folder);
  const fs::path legacy = folder / kLegacySettingsFileName;
  const bool readLegacy = !fileExists(current) && fileExists(legacy);
  const fs::path& file = readLegacy ? legacy : current;
  std::string problem;
  Settings settings = readSettingsFile(file, &problem);
  if (problem.empty()) return settings;
  // The older file is never written, so it keeps its bytes as they are.
  std::string notice =
      readLegacy ? unreadableText(file, problem) + " It is left as it is; defaults are used."
                 : keepUnreadableFile(file, problem);
  if (startNotice != nullptr) *startNotice = std::move(notice);
  return settings;
}

Settings readSettingsFile(const fs::path& path, std::string* problem) {
  try {
    return settingsFromJson(fw::readJsonObjectFile(path));
  } catch (const std::exception& e) {
    if (problem != nullptr) *problem = e.what();
    return Settings{};
  }
}

bool saveSettings(const fs::path& path, const Settings& settings) {
  try {
    // Serialised in full before the file is touched; text that is not
    // valid UTF-8 throws here and leaves the old file alone.
    const std::string text =
        settingsJson(settings).dump(2, ' ', false, json::error_handler_t::strict) + "\n";
    fw::writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<UnstorableFolder> keepStoredFolders(Settings& settings, const Settings& stored) {
  std::vector<UnstorableFolder> replaced;
  const auto keep = [&replaced](const char* setting, fs::path& folder, const fs::path& kept) {
    if (fy::isValidUtf8(folder.native())) return;
    replaced.push_back({setting, folder});
    folder = kept;
  };
  ExportSettings& options = settings.exportSettings;
  const ExportSettings& storedOptions = stored.exportSettings;
  keep("game folder", settings.gameDir, stored.gameDir);
  keep("texture folder", settings.textureFolder, stored.textureFolder);
  keep("Work folder", settings.workFolder, stored.workFolder);
  keep("Hexrally export folder", options.folderHexrally, storedOptions.folderHexrally);
  keep("free export folder", options.folderFree, storedOptions.folderFree);
  keep("extras folder", options.extrasFolder, storedOptions.extrasFolder);
  return replaced;
}
