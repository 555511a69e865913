#pragma once

// The folders a batch writes into and the targets it refuses: it makes the
// output, extras and game's Art folders only when a map is about to go in,
// fails each file planned into a folder it could not make, never writes
// over one of its sources and never writes one target twice. For a dry run
// it tells which files the real run will fail for want of permission.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "cli/batch_report.h"
#include "cli/options.h"
#include "cli/run_settings.h"
#include "game/export_plan.h"
#include "game/path_checks.h"

namespace fwrun {

// Whether the batch writes into the baked-AO folder (the output or the
// extras folder), so that a baked AO must be read after the earlier writes.
bool writesIntoAoFolder(const Options& options, const RunSettings& settings);

class OutputFolders {
 public:
  OutputFolders(const Options& options, const RunSettings& settings);

  // The output folder is the game's Art folder.
  bool writesIntoArt() const { return writesIntoArt_; }

  // Removes the planned files that must not be written, each a failure.
  void dropRefusedTargets(ExportPlan& plan, const std::string& name,
                          const fy::FileIdentitySet& sources, BatchReport& report);

  // Makes the folders of the plan's files, as their maps are about to be
  // written, and removes each file whose folder could not be made, a
  // failure. Never called for a dry run.
  void createFoldersFor(ExportPlan& plan, BatchReport& report);

  // Why the real run will fail to write the file when this user cannot
  // write its folder or, for a folder not there yet, the nearest folder on
  // its way that is; worded as the real run words it. None when it can.
  // Nothing is made; each folder is checked once per batch.
  std::optional<std::string> writeRefusal(const PlannedFile& file);

 private:
  // What this user may do in a folder, as found once.
  struct FolderAccess {
    // The folder is there.
    bool exists = true;
    // Why no file can be made in it, or it cannot be made; 0 when it can.
    int error = 0;
  };
  static FolderAccess accessOf(const std::filesystem::path& folder);

  void createFolder(const std::filesystem::path& folder);
  // Why the file's folder could not be made; null when it was or was not
  // tried yet.
  const std::string* uncreatedReason(const PlannedFile& file) const;

  const Options& options_;
  const RunSettings& settings_;
  bool writesIntoArt_ = false;
  // Folder key of each folder tried to why it could not be made; empty when
  // it was.
  std::map<std::string, std::string> triedFolders_;
  // Folder key of each folder checked by writeRefusal to what was found.
  std::map<std::string, FolderAccess> checkedFolders_;
  // Target key to the file name of the input that planned it first.
  std::map<std::string, std::string> plannedTargets_;
};

}  // namespace fwrun
