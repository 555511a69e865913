#pragma once

// The folders a batch writes into and the targets it refuses: it makes the
// output and extras folders, makes the game's Art folder only when a map is
// about to go in, fails each file planned into a folder it could not make,
// never writes over one of its sources and never writes one target twice.

#include <filesystem>
#include <map>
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

  // The output folder with its parents, and the extras folder when it gets
  // a map. Nothing for a dry run or a batch without files.
  void createFolders(bool hasInputs);

  // Removes the planned files that must not be written, each a failure.
  void dropRefusedTargets(ExportPlan& plan, const std::string& name,
                          const fy::FileIdentitySet& sources, BatchReport& report);

 private:
  void createFolder(const std::filesystem::path& folder, bool withParents);
  void createArtFolderFor(const ExportPlan& plan);

  const Options& options_;
  const RunSettings& settings_;
  bool writesIntoArt_ = false;
  bool artFolderTried_ = false;
  // Folder key to why the folder could not be created.
  std::map<std::string, std::string> uncreatedFolders_;
  // Target key to the file name of the input that planned it first.
  std::map<std::string, std::string> plannedTargets_;
};

}  // namespace fwrun
