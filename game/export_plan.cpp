/*
 * Turns an ExportRequest into an ExportPlan: the files to write with their own issues, plus
 * plan-wide issues, including one for each requested map that is left out. planExport first adds
 * the size and game-data checks, then visits each requested kind in the order normal, AO,
 * specular, displacement. For each kind it asks exclusion whether the map can be written at all,
 * and if it can, planFile adds the name-length, game-copy and existing-file checks. One
 * FolderIndex is passed through every check of a plan. plannedPaths applies the name, folder,
 * clash and duplicate filters, but not the folder-status or existing-file checks.
 */
#include "game/export_plan.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/image.h"
#include "game/folder_index.h"
#include "game/path_checks.h"

namespace {

namespace fs = std::filesystem;

ExportIssue issue(ExportIssueCode code, std::string message) {
  return {code, std::move(message)};
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

void checkSourceSize(const ExportRequest& request, std::vector<ExportIssue>& issues) {
  const int w = request.width;
  const int h = request.height;
  // An unknown size skips every check, and a known size can collect several issues. For example,
  // 100x50 gets NotSquare and NotPowerOfTwo, and 32x32 gets only UnderMinimum.
  if (w <= 0 || h <= 0) return;
  const std::string size = sizeText(w, h);
  if (w != h)
    issues.push_back(
        issue(ExportIssueCode::NotSquare,
              "The source is " + size + ", not square; Hexrally textures are square."));
  if (!isPowerOfTwo(w) || !isPowerOfTwo(h))
    issues.push_back(
        issue(ExportIssueCode::NotPowerOfTwo,
              "The source is " + size + "; Hexrally textures should be a power of two."));
  if (w < kGameMinimumSide || h < kGameMinimumSide)
    issues.push_back(issue(ExportIssueCode::UnderMinimum, "The source is " + size + ", under the " +
                                                              std::to_string(kGameMinimumSide) +
                                                              " pixel minimum."));
  if (w > request.sizeLimit || h > request.sizeLimit)
    issues.push_back(issue(ExportIssueCode::OverLimit, "The source is " + size + ", over the " +
                                                           std::to_string(request.sizeLimit) +
                                                           " pixel limit."));
}

// Under the game's style the specular and displacement maps go to the extras
// folder.
bool usesExtrasFolder(const ExportRequest& request, ExportMapKind kind) {
  // Normal and AO maps always use the main folder, and in free style all four kinds do.
  return request.hexrallyStyle && (kind == kExportSpecular || kind == kExportDisplacement);
}

const fs::path& targetFolder(const ExportRequest& request, ExportMapKind kind) {
  return usesExtrasFolder(request, kind) ? request.extrasFolder : request.folder;
}

bool extrasFolderClashes(const ExportRequest& request) {
  // Empty clash entries are skipped, so a folder the caller does not know matches nothing.
  for (const fs::path& clash : request.clashFolders)
    if (!clash.empty() && fy::samePath(request.extrasFolder, clash)) return true;
  return !request.folder.empty() && fy::samePath(request.extrasFolder, request.folder);
}

// Why a free-style name cannot be written as one file in the folder: the
// pattern's fault, or the source's when its name holds what no file name
// can.
std::optional<std::string> refusedName(const ExportRequest& request, ExportMapKind kind,
                                       const std::string& name) {
  const std::string kindName = mapKindName(kind);
  const std::string lead =
      "The " + kindName + " name pattern \"" + namePattern(request.patterns, kind) + "\" gives ";
  // SourceNotPlain means the full name fails while the pattern with a plain stem does not. The
  // offending character must then lie in the stem, so findNotPlain(stem) finds it. Because
  // fileStem stops at the last separator, that character can only be ':' or NUL.
  switch (fileNameFault(request, kind)) {
    case FileNameFault::Empty:
      return lead + "an empty file name, so the " + kindName + " is not exported.";
    case FileNameFault::NotPlain:
      return lead + name + ", which is not a plain file name, so the " + kindName +
             " is not exported; " + kPlainNameRule + ".";
    case FileNameFault::SourceNotPlain: {
      const std::string stem = fileStem(request.stem);
      return "The source name " + std::string(lastComponent(request.stem)) + " holds '" +
             stem[findNotPlain(stem)] + "', which a file name cannot hold, so the " + kindName +
             " is not exported.";
    }
    case FileNameFault::None:
      break;
  }
  return std::nullopt;
}

// Problems of the folder that no caller can mend by creating it: it exists
// but is no folder, it cannot be reached, or the target name is a folder. A
// missing folder is no problem here: callers create it before writing.
std::optional<std::string> folderProblem(const fs::path& folder, const std::string& name,
                                         const std::string& what, fy::FolderIndex& folders) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  const std::string folderText = fw::toUtf8(folder);
  // A missing folder is not reported. Any other status error is reported.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return "The folder " + folderText + " cannot be reached (" + ec.message() + "), so the " +
           what + " is not exported.";
  if (!fs::exists(status)) return std::nullopt;
  if (!fs::is_directory(status))
    return folderText + " is not a folder, so the " + what + " is not exported.";
  const fs::path entry = folders.entry(folder, name);
  // symlink_status does not follow links, so only a real folder under the target name is reported
  // here.
  if (!entry.empty() && fs::is_directory(fs::symlink_status(entry, ec)))
    return fw::toUtf8(entry.filename()) + " in " + folderText + " is a folder, so the " + what +
           " is not exported.";
  return std::nullopt;
}

std::optional<ExportIssue> gameCopyClash(const ExportRequest& request, ExportMapKind kind,
                                         const std::string& name, const fy::GameData& gameData) {
  // The name the game would look up under ART. For example, the stem "Rock.png" with the normal
  // kind gives "ROCK_N".
  const std::string base = toUpperAscii(fileStem(request.stem) + mapKindSuffix(kind));
  // Only the sources matter here, so the copies' bytes are not read.
  const auto png = gameData.lookupGame("ART", base + ".PNG", false, false);
  const auto tga = gameData.lookupGame("ART", base + ".TGA", false, false);
  const std::string podRule = "; the engine loads the POD copy before a loose file.";
  // A TGA export is shadowed by any PNG copy, loose or in a POD, and by a TGA inside a POD. A PNG
  // export is reported only against a PNG inside a POD.
  if (request.format == kExportTga) {
    if (png) {
      const bool loose = png->source == "loose";
      return issue(ExportIssueCode::GameCopyClash,
                   "The engine tries PNG before TGA and loads " +
                       std::string(loose ? "the loose " : "") + base + ".PNG" +
                       (loose ? std::string() : " " + describeGameSource(*png)) +
                       " instead of the exported " + name + ".");
    }
    if (tga && tga->source != "loose")
      return issue(ExportIssueCode::GameCopyClash,
                   "The game already has " + base + ".TGA " + describeGameSource(*tga) + podRule);
    return std::nullopt;
  }
  if (png && png->source != "loose")
    return issue(ExportIssueCode::GameCopyClash,
                 "The game already has " + base + ".PNG " + describeGameSource(*png) + podRule);
  return std::nullopt;
}

// An existing file of the name, told apart when it is empty: that is no
// map but, most likely, what a write stopped part-way left.
void checkExisting(const fs::path& folder, const std::string& name, fy::FolderIndex& folders,
                   PlannedFile& file) {
  std::string error;
  const fy::ExistenceCheck check = folders.contains(folder, name, &error);
  // check.ok false means the folder could not be listed. This is reported only when the folder is
  // a directory, since folderProblem has already dealt with missing and non-folder paths.
  if (check.ok) {
    if (!check.found) return;
    file.targetEmpty = folders.emptyFileAt(file.path);
    const std::string where = name + " already exists in " + fw::toUtf8(folder);
    file.issues.push_back(issue(ExportIssueCode::TargetExists,
                                file.targetEmpty
                                    ? where + " as an empty file (left by an interrupted write?)."
                                    : where + "."));
    return;
  }
  std::error_code ec;
  if (fs::is_directory(folder, ec))
    file.issues.push_back(issue(ExportIssueCode::FolderUnreadable,
                                "The folder " + fw::toUtf8(folder) + " cannot be listed (" + error +
                                    "), so whether " + name + " already exists is unknown."));
}

PlannedFile planFile(const ExportRequest& request, ExportMapKind kind, const fs::path& folder,
                     const std::string& name, const fy::GameData* gameData,
                     fy::FolderIndex& folders) {
  PlannedFile file{kind, folder / name, {}};
  // size() counts UTF-8 bytes, which matches a limit given in bytes. The check applies only to the
  // game's style.
  if (request.hexrallyStyle && name.size() > static_cast<size_t>(kGameNameLimit))
    file.issues.push_back(issue(ExportIssueCode::NameTooLong,
                                name + " is " + std::to_string(name.size()) +
                                    " characters; Hexrally names are limited to " +
                                    std::to_string(kGameNameLimit) + " including the extension."));
  // Only normal and AO maps are checked against the game's ART copies, and only when game data is
  // given.
  if (request.hexrallyStyle && gameData != nullptr && (kind == kExportNormal || kind == kExportAo))
    if (auto clash = gameCopyClash(request, kind, name, *gameData)) file.issues.push_back(*clash);
  checkExisting(folder, name, folders, file);
  return file;
}

// Why the map's own file cannot be written, if it cannot: its name, or its
// folder.
std::optional<std::string> targetProblem(const ExportRequest& request, const ExportPlan& plan,
                                         ExportMapKind kind, const std::string& name,
                                         fy::FolderIndex& folders) {
  const fs::path& folder = targetFolder(request, kind);
  const std::string kindName = mapKindName(kind);
  const std::string what = kindName + " (" + name + ")";
  // Game-style names are not checked for plainness here.
  if (!request.hexrallyStyle)
    if (auto refused = refusedName(request, kind, name)) return refused;
  // Compared only against files already planned. Kinds are visited in a fixed order, so a later
  // kind loses a clash. For example, free-style patterns of "{stem}" for both normal and AO leave
  // the AO out.
  const std::string key = fy::pathKey(folder / name);
  for (const PlannedFile& earlier : plan.files)
    if (fy::pathKey(earlier.path) == key)
      return "The " + what + " would be the same file as the " + mapKindName(earlier.kind) +
             ", so the " + kindName + " is not exported; give it a name of its own.";
  return folderProblem(folder, name, what, folders);
}

// The issue of a requested map that is left out of the plan, if any. One
// left out for its own file names that file as its target.
std::optional<ExportIssue> exclusion(const ExportRequest& request, const ExportPlan& plan,
                                     ExportMapKind kind, const std::string& name,
                                     fy::FolderIndex& folders) {
  const bool useExtras = usesExtrasFolder(request, kind);
  const fs::path& folder = targetFolder(request, kind);
  const std::string what = mapKindName(kind) + " (" + name + ")";
  // The clash test runs first, and only when an extras folder is set. Both this issue and the
  // target-problem issue carry the intended path; the no-folder issue carries none.
  if (useExtras && !request.extrasFolder.empty() && extrasFolderClashes(request))
    return ExportIssue{ExportIssueCode::NotExported,
                       "The extras folder is the game's Art folder, the Work folder's Art or the "
                       "normal map folder, so the " +
                           what + " is not exported; choose another extras folder.",
                       folder / name};
  if (folder.empty())
    return issue(ExportIssueCode::NotExported,
                 std::string(useExtras ? "No extras folder is chosen" : "No folder is chosen") +
                     ", so the " + what + " is not exported.");
  if (auto problem = targetProblem(request, plan, kind, name, folders))
    return ExportIssue{ExportIssueCode::NotExported, std::move(*problem), folder / name};
  return std::nullopt;
}

}  // namespace

std::string describeGameSource(const fy::AssetRead& read) {
  return "inside " + read.source;
}

ExportPlan planExport(const ExportRequest& request, const fy::GameData* gameData) {
  fy::FolderIndex folders;
  return planExport(request, gameData, folders);
}

ExportPlan planExport(const ExportRequest& request, const fy::GameData* gameData,
                      fy::FolderIndex& folders) {
  ExportPlan plan;
  plan.hexrallyStyle = request.hexrallyStyle;
  if (request.hexrallyStyle) checkSourceSize(request, plan.issues);
  // Reported both when no game data is passed and when its root is empty.
  if (request.hexrallyStyle && (gameData == nullptr || gameData->root.empty()))
    plan.issues.push_back(issue(
        ExportIssueCode::NoGameData,
        "No game folder is loaded, so a clash with a texture inside a POD cannot be checked."));
  // Applies in either style, but only when AO is requested and a baked AO size is given.
  if (request.bakedAoSize && request.ao &&
      (request.bakedAoSize->width != request.width ||
       request.bakedAoSize->height != request.height))
    plan.issues.push_back(issue(
        ExportIssueCode::BakedAoSize,
        "The baked AO is " + sizeText(request.bakedAoSize->width, request.bakedAoSize->height) +
            " but the source is " + sizeText(request.width, request.height) + "."));
  // Relies on the four kinds being the consecutive values 0 to 3.
  for (ExportMapKind kind = kExportNormal; kind <= kExportDisplacement; ++kind) {
    if (!mapRequested(request, kind)) continue;
    const std::string name = exportFileName(request, kind);
    // An excluded map goes only to plan.issues, so it does not block later kinds in the duplicate
    // check.
    if (auto excluded = exclusion(request, plan, kind, name, folders)) {
      plan.issues.push_back(std::move(*excluded));
      continue;
    }
    plan.files.push_back(
        planFile(request, kind, targetFolder(request, kind), name, gameData, folders));
  }
  return plan;
}

std::vector<PlannedPath> plannedPaths(const ExportRequest& request) {
  std::vector<PlannedPath> paths;
  for (ExportMapKind kind = kExportNormal; kind <= kExportDisplacement; ++kind) {
    if (!mapRequested(request, kind)) continue;
    const fs::path& folder = targetFolder(request, kind);
    if (folder.empty()) continue;
    // Only free-style names are refused; the game's own are planned whatever they hold.
    if (!request.hexrallyStyle && fileNameFault(request, kind) != FileNameFault::None) continue;
    if (usesExtrasFolder(request, kind) && extrasFolderClashes(request)) continue;
    const fs::path path = folder / exportFileName(request, kind);
    const auto sameFile = [&](const PlannedPath& earlier) {
      return fy::pathKey(earlier.path) == fy::pathKey(path);
    };
    // A later kind with the same path is dropped silently, and the first one wins.
    if (std::any_of(paths.begin(), paths.end(), sameFile)) continue;
    paths.push_back({kind, path});
  }
  return paths;
}
