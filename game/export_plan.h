#pragma once

// The export plan: which maps are written under which names into which
// folders, with every warning about what the game would make of them. The
// planner only looks; it never writes, creates or deletes anything.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/export_naming.h"
#include "game/game_data.h"

namespace fy {
class FolderIndex;
}

enum class ExportIssueCode : int {
  GameCopyClash = 0,     // file: a copy in the game would be loaded instead
  NotSquare = 1,         // plan: the source is not square (game style)
  NotPowerOfTwo = 2,     // plan: a side is not a power of two (game style)
  UnderMinimum = 3,      // plan: a side is under 64 (game style)
  OverLimit = 4,         // plan: a side is over the size limit (game style)
  NameTooLong = 5,       // file: the name is over 23 bytes (game style)
  TargetExists = 6,      // file: a file of that name already exists
  BakedAoSize = 7,       // plan: the baked AO's size differs from the source's
  NotExported = 8,       // plan: the map is left out of the plan
  NoGameData = 9,        // plan: no game folder, POD clashes are not checked
  FolderUnreadable = 10  // file: the folder cannot be listed, existence unknown
};

struct ExportIssue {
  ExportIssueCode code = ExportIssueCode::NotExported;
  std::string message;  // UTF-8, a full sentence
  // For a map left out because its own file cannot be written (its name, a
  // folder that exists but cannot take the file, or an extras folder that
  // clashes), the file it would have been; empty for every other issue,
  // among them a map left out because no folder is chosen.
  std::filesystem::path target;

  ExportIssue() = default;
  ExportIssue(ExportIssueCode issueCode, std::string text, std::filesystem::path file = {})
      : code(issueCode), message(std::move(text)), target(std::move(file)) {}

  bool operator==(const ExportIssue& other) const {
    return code == other.code && message == other.message && target == other.target;
  }
};

struct PlannedFile {
  ExportMapKind kind = kExportNormal;
  std::filesystem::path path;
  std::vector<ExportIssue> issues;  // in the order raised
  // The file of that name that exists (TargetExists) is empty: no map, so
  // the writer does not skip it as one but fails it unless overwriting.
  bool targetEmpty = false;

  bool operator==(const PlannedFile& other) const {
    return kind == other.kind && path == other.path && issues == other.issues &&
           targetEmpty == other.targetEmpty;
  }
};

struct ExportPlan {
  bool hexrallyStyle = true;
  // In kind order, one per map that will be written.
  std::vector<PlannedFile> files;
  // Issues of the whole plan and of maps that will not be written.
  std::vector<ExportIssue> issues;

  bool operator==(const ExportPlan& other) const {
    return hexrallyStyle == other.hexrallyStyle && files == other.files && issues == other.issues;
  }
};

// "inside " + the read's source (a POD's list name).
std::string describeGameSource(const fy::AssetRead& read);

// Plans the export. gameData may be null; a game data that cannot be read
// throws what its reads throw. The folders are looked at through the index
// when one is given (each folder listed once for many plans), else through
// an index of the plan's own.
ExportPlan planExport(const ExportRequest& request, const fy::GameData* gameData);
ExportPlan planExport(const ExportRequest& request, const fy::GameData* gameData,
                      fy::FolderIndex& folders);

// A map and the file it goes to.
struct PlannedPath {
  ExportMapKind kind = kExportNormal;
  std::filesystem::path path;
};

// The files the request names, in kind order, as planExport would plan them
// when nothing on disk stands in the way: without listing a folder or
// reading the game, so a whole batch's targets are known before it starts.
std::vector<PlannedPath> plannedPaths(const ExportRequest& request);
