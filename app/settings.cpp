#include "app/settings.h"

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_bytes.h"
#include "core/json_file.h"
#include "core/utf8_text.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const char* const kSettingsFileName = "Brindlemoor_settings.json";
const char* const kLegacySettingsFileName = "quillfen_settings.json";
const char* const kUnreadableSuffix = ".unreadable";
// Names tried for a file moved aside: ".unreadable", then "-2" up to this.
const int kMaxUnreadableNames = 100;

// One folder of the settings: its key in the file (at the top, or in the
// "export" block), its name in messages and where the record holds it.
struct PathField {
  const char* key;
  const char* setting;
  fs::path Settings::*top;
  fs::path ExportSettings::*exported;
};

// Every folder of the settings; the reader, the writer and
// keepStoredFolders all walk this one list.
const PathField kPathFields[] = {
    {"gameDir", "game folder", &Settings::gameDir, nullptr},
    {"textureFolder", "texture folder", &Settings::textureFolder, nullptr},
    {"workFolder", "Work folder", &Settings::workFolder, nullptr},
    {"folderHexrally", "Hexrally export folder", nullptr, &ExportSettings::folderHexrally},
    {"folderFree", "free export folder", nullptr, &ExportSettings::folderFree},
    {"extrasFolder", "extras folder", nullptr, &ExportSettings::extrasFolder},
};

template <typename SettingsRecord>
auto& pathIn(SettingsRecord& settings, const PathField& field) {
  return field.top != nullptr ? settings.*field.top : settings.exportSettings.*field.exported;
}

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
  for (const PathField& field : kPathFields) {
    if (field.exported != nullptr && !readPath(block, field.key, s.*field.exported))
      return ExportSettings{};
  }
  const bool ok =
      readBool(block, "hexrallyStyle", s.hexrallyStyle) && readBool(block, "ao", s.ao) &&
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
  // A folder key of the wrong type leaves that folder empty.
  for (const PathField& field : kPathFields) {
    if (field.top != nullptr) readPath(root, field.key, s.*field.top);
  }
  s.window = readWindowRect(root);
  s.exportSettings = readExportSettings(root);
  readBool(root, "hideAtlasWarning", s.hideAtlasWarning);
  s.textureSource = readTextureSource(root, s.textureFolder);
  return s;
}

const char* textureSourceName(int source) {
  return source == 1 ? "work" : source == 2 ? "folder" : "game";
}

json exportJson(const ExportSettings& e) {
  return json{{"hexrallyStyle", e.hexrallyStyle},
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
  json root = {{"hideAtlasWarning", s.hideAtlasWarning},
               {"textureSource", textureSourceName(s.textureSource)},
               {"export", exportJson(s.exportSettings)}};
  for (const PathField& field : kPathFields) {
    json& object = field.top != nullptr ? root : root["export"];
    object[field.key] = fw::toUtf8(pathIn(s, field));
  }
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

// A path in a message: UTF-8 text, any byte that is not (or a control
// byte) shown as \xHH.
std::string shownPath(const fs::path& path) {
  return fw::printableText(fw::toUtf8(path));
}

fs::path unreadableName(const fs::path& file, int number) {
  fs::path name = file;
  name += kUnreadableSuffix;
  if (number > 1) name += "-" + std::to_string(number);
  return name;
}

// Renames the file to the first free name of unreadableName, never
// replacing an entry. Returns why it could not be moved; empty when it was,
// with kept set.
std::string moveAside(const fs::path& file, fs::path& kept) {
  for (int number = 1; number <= kMaxUnreadableNames; ++number) {
    const fs::path name = unreadableName(file, number);
    const std::error_code error = fw::renameWithoutReplacing(file, name);
    if (!error) {
      kept = name;
      return {};
    }
    if (error != std::errc::file_exists) return error.message();
  }
  return "every name from " + shownPath(unreadableName(file, 1)) + " to " +
         shownPath(unreadableName(file, kMaxUnreadableNames)) + " is taken";
}

std::string unreadableText(const fs::path& file, const std::string& reason) {
  return "Could not read the settings file " + shownPath(file) + ": " + reason + ".";
}

// Moves a current file that could not be read out of the way of the saves
// that would replace it, and says so. Anything but a regular file (or a
// link to one, which is moved itself) holds no bytes that a save could lose.
void moveUnreadableFile(const fs::path& file, const std::string& reason, LoadedSettings& loaded) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    loaded.notice = unreadableText(file, reason) + " Defaults are used.";
    return;
  }
  fs::path kept;
  const std::string failure = moveAside(file, kept);
  if (failure.empty()) {
    loaded.notice = unreadableText(file, reason) + " It was moved to " + shownPath(kept) +
                    "; defaults are used.";
    return;
  }
  loaded.saveAllowed = false;
  loaded.notice = unreadableText(file, reason) + " It could not be moved aside (" + failure +
                  "); defaults are used, and nothing is saved until the program is restarted.";
}

// The older file is never written, so it keeps its bytes where it is; it
// counts only while no current file exists.
std::string unreadableLegacyText(const fs::path& file, const std::string& reason) {
  const std::string name = kSettingsFileName;
  return unreadableText(file, reason) +
         " It is left as it is; defaults are used. It is read only while no " + name +
         " exists beside it: once it is mended, rename it to " + name + " to use it again.";
}

}  // namespace

fs::path settingsPath(const fs::path& folder) {
  return folder / kSettingsFileName;
}

LoadedSettings loadSettings(const fs::path& folder) {
  const fs::path current = settingsPath(folder);
  const fs::path legacy = folder / kLegacySettingsFileName;
  const bool readLegacy = !fileExists(current) && fileExists(legacy);
  const fs::path& file = readLegacy ? legacy : current;
  std::string problem;
  LoadedSettings loaded(readSettingsFile(file, &problem));
  if (problem.empty()) return loaded;
  if (readLegacy)
    loaded.notice = unreadableLegacyText(file, problem);
  else
    moveUnreadableFile(file, problem, loaded);
  return loaded;
}

Settings readSettingsFile(const fs::path& path, std::string* problem) {
  try {
    return settingsFromJson(fw::readJsonObjectFile(path));
  } catch (const std::exception& e) {
    if (problem != nullptr) *problem = e.what();
    return Settings{};
  }
}

bool saveSettings(const fs::path& path, const Settings& settings, std::string* failure) {
  std::string reason;
  try {
    // Serialised in full before the file is touched; text that is not
    // valid UTF-8 throws here and leaves the old file alone.
    const std::string text =
        settingsJson(settings).dump(2, ' ', false, json::error_handler_t::strict) + "\n";
    fw::writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return true;
  } catch (const json::exception&) {
    reason = "a folder name is not valid UTF-8";
  } catch (const std::system_error& e) {
    reason = e.code().message();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (failure != nullptr) *failure = std::move(reason);
  return false;
}

std::vector<UnstorableFolder> keepStoredFolders(Settings& settings, const Settings& stored) {
  std::vector<UnstorableFolder> replaced;
  for (const PathField& field : kPathFields) {
    fs::path& folder = pathIn(settings, field);
    if (fw::isValidUtf8(folder.native())) continue;
    replaced.push_back({field.setting, folder});
    folder = pathIn(stored, field);
  }
  return replaced;
}
