#pragma once

// Carries out an export plan: one file at a time, in plan order, each built
// from the generated maps and encoded as PNG or TGA. A failure of one file
// never stops the others. The writer never creates folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"
#include "core/prepared_file.h"
#include "game/export_plan.h"

// The images an export writes; null when a map does not exist.
struct ExportMaps {
  const fw::Image* normal = nullptr;
  const fw::Image* specularMask = nullptr;
  const fw::Image* specular = nullptr;
  const fw::Image* ao = nullptr;
  const fw::Image* displacement = nullptr;
  // The user's own AO image, written in place of the generated AO.
  const fw::Image* bakedAo = nullptr;
  // Put the specular mask into the alpha channel of the game's "_N" map.
  bool maskAlpha = false;
};

enum class ExportStatus : int { Written = 0, Skipped = 1, Failed = 2 };

struct ExportResult {
  ExportMapKind kind = kExportNormal;
  // The file: the planned target, or, when overwriting replaced an entry
  // whose name differs only in letter case, that entry under its own name.
  std::filesystem::path path;
  ExportStatus status = ExportStatus::Failed;
  std::string message;  // UTF-8; empty when written or skipped
};

// One result per planned file, in the plan's order. A file is reported as
// written only once it is complete on disk. With overwrite off an existing
// file of the name in any letter case is skipped, and so is one that
// appears while the file is being written, but an empty file fails the map
// (emptyFileInTheWay): it is no map; with overwrite on it is replaced under
// its own name, a symbolic link itself and not what it points to.
// The folders are looked at through the index when one is given, which
// learns of every file written; else through an index of the call's own.
std::vector<ExportResult> writeExport(const ExportPlan& plan, const ExportMaps& maps,
                                      bool overwrite);
std::vector<ExportResult> writeExport(const ExportPlan& plan, const ExportMaps& maps,
                                      bool overwrite, fy::FolderIndex& folders);

// One planned file encoded and written to disk but not yet in place. A file
// whose result is already final (failed, or skipped because it exists) has
// no file; otherwise the result holds the kind and the path it goes to and
// placeExport decides its status.
struct PreparedExport {
  ExportResult result;
  std::optional<fw::PreparedFile> file;
};

// writeExport in two steps: every check, the encoding and the write of each
// planned file, in plan order, leaving each file to be put in place (and
// discarded, leaving nothing, when its PreparedExport is destroyed first).
// placeExport puts it in place and gives its final result: written, skipped
// when without overwrite an entry of the name appeared meanwhile (failed
// when that is an empty file), or failed with the reason. Calling it again
// gives the same result. The prepare may run on another thread than the
// place; an index given to both is shared safely, and the place tells it of
// the file put in place.
std::vector<PreparedExport> prepareExport(const ExportPlan& plan, const ExportMaps& maps,
                                          bool overwrite);
std::vector<PreparedExport> prepareExport(const ExportPlan& plan, const ExportMaps& maps,
                                          bool overwrite, fy::FolderIndex& folders);
// The result returned is the prepared file's own. Placing never throws: a
// failure, even one of memory once the file is in place, is in the result.
const ExportResult& placeExport(PreparedExport& prepared) noexcept;
const ExportResult& placeExport(PreparedExport& prepared, fy::FolderIndex& folders) noexcept;

// placeExport for one of several files put in place together: the flush of
// its folder is left to the group, which flushes each folder once for all
// of them (fw::FolderFlushes). Once flushes.flush() has run, settleExport
// gives the file's final result: a file written into a folder whose flush
// failed has failed, with the reason. Report a result only once settled.
// Neither throws.
const ExportResult& placeExport(PreparedExport& prepared, fy::FolderIndex& folders,
                                fw::FolderFlushes& flushes) noexcept;
const ExportResult& settleExport(PreparedExport& prepared,
                                 const fw::FolderFlushes& flushes) noexcept;

// The image to write for one kind: the packed "_N" map under the game's
// style (alpha the specular mask with maskAlpha, else 0) or RGB outside it;
// one channel of AO; the specular mask (game style) or specular map; the
// displacement map. Throws std::invalid_argument.
fw::Image exportImage(ExportMapKind kind, const ExportMaps& maps, bool hexrallyStyle);

// The image, or std::invalid_argument "export map not available: " + what
// when it is null or has no pixels.
const fw::Image& requireMap(const fw::Image* image, std::string_view what);

// The path's extension ('.' included) as UTF-8 with ASCII letters lower-cased.
std::string lowerExtension(const std::filesystem::path& path);

// Whether the file failed, overwriting off, because an empty file of its
// name is in the way.
bool emptyFileInTheWay(const ExportResult& result);

// True when the file must not be written because it exists (in any letter
// case; status skipped, or failed when it is an empty file) or its
// existence could not be checked (status failed, with the reason).
bool checkExistingTarget(const PlannedFile& file, ExportResult& result);
bool checkExistingTarget(const PlannedFile& file, ExportResult& result, fy::FolderIndex& folders);
