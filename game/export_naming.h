#pragma once

// What an export needs and how its files are named. Like the other export
// records these stand outside any namespace.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/export_types.h"

constexpr ExportMapKind kExportNormal = 0;
constexpr ExportMapKind kExportAo = 1;
constexpr ExportMapKind kExportSpecular = 2;
constexpr ExportMapKind kExportDisplacement = 3;

constexpr ExportFormat kExportPng = 0;
constexpr ExportFormat kExportTga = 1;

// The longest file name the game accepts, extension included, in bytes.
constexpr int kGameNameLimit = 23;
// The smallest side the game's textures should have.
constexpr int kGameMinimumSide = 64;

struct ExportSize {
  int width = 0;
  int height = 0;

  bool operator==(const ExportSize& other) const {
    return width == other.width && height == other.height;
  }
};

// One export: the source, the style, the maps to write and where they go.
struct ExportRequest {
  // The source's name: a file name or path, or a game texture name; only its
  // fileStem is used.
  std::string stem;
  int width = 0;
  int height = 0;
  // The game's style: game names, "_N" packing and the game's checks.
  bool hexrallyStyle = true;
  bool normal = true;
  bool ao = false;
  bool specular = false;
  bool displacement = false;
  std::filesystem::path folder;
  // Under the game's style, the folder of the specular and displacement maps.
  std::filesystem::path extrasFolder;
  // Folders the extras folder must not be (the game's Art folder and the
  // Work folder's Art folder, as far as the caller knows them).
  std::vector<std::filesystem::path> clashFolders;
  ExportFormat format = kExportPng;
  NamePatterns patterns;
  int sizeLimit = 2048;
  // The size of the user's own AO image when it replaces the generated AO.
  std::optional<ExportSize> bakedAoSize;
};

// The text after the last '/' or '\', up to its last '.' (the whole remainder
// when it has none).
std::string fileStem(std::string_view name);
// The text after the last '/' or '\': the name's own file name.
std::string_view lastComponent(std::string_view name);

bool isPowerOfTwo(int n);

// "normal map", "AO map", "specular map", "displacement map"; empty for any
// other kind.
std::string mapKindName(ExportMapKind kind);

// "_N", "_AO", "_S", "_D"; empty for any other kind.
std::string mapKindSuffix(ExportMapKind kind);

// The free-style pattern of a kind; empty for any other kind.
const std::string& namePattern(const NamePatterns& patterns, ExportMapKind kind);

// Whether the request asks for the kind.
bool mapRequested(const ExportRequest& request, ExportMapKind kind);

// ".tga" for TGA, else ".png".
std::string exportExtension(ExportFormat format);

// The UTF-8 file name (no folder) of one map: under the game's style the
// lower-cased stem, the kind's suffix and the extension; otherwise the kind's
// pattern with every "{stem}" replaced by the stem, and the extension.
std::string exportFileName(const ExportRequest& request, ExportMapKind kind);

// Why the file name of one map cannot be written as one file of its folder.
// A name that names a folder or a drive would land elsewhere and dodge the
// existing-file check; an empty one has no usable name at all.
enum class FileNameFault {
  None,
  Empty,  // nothing before the extension
  // The pattern gives "/", "\", ":" or a NUL byte (a ".." part needs a
  // separator).
  NotPlain,
  // The source's stem gives one: a ":", as the stem ends at the last
  // separator.
  SourceNotPlain,
};

// The fault of exportFileName(request, kind).
FileNameFault fileNameFault(const ExportRequest& request, ExportMapKind kind);

// Where the text holds the first character that a plain file name cannot
// hold ("/", "\", ":" or a NUL byte; ":" as the game's platform takes it
// for a drive or a stream); npos when it holds none.
size_t findNotPlain(std::string_view text);

// What a name pattern must not do, as told to the user.
inline constexpr const char* kPlainNameRule =
    "a pattern may not name a folder (\"/\", \"\\\", \":\" or a \"..\" part)";
