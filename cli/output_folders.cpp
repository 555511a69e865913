#include "cli/output_folders.h"

#include <system_error>
#include <vector>

#include "cli/inputs.h"
#include "core/utf8_text.h"

namespace fwrun {

namespace fs = std::filesystem;

namespace {

// A folder as the batch's files name it: lexically normal, no trailing
// separator, its letter case kept (two folders may differ in case alone).
std::string exactFolderKey(const fs::path& folder) {
  std::string key = fw::toUtf8(folder.lexically_normal());
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

bool writesIntoAoFolder(const Options& options, const RunSettings& settings) {
  return options.aoDir && !options.dryRun &&
         (sameFolder(*options.aoDir, settings.outFolder) ||
          (options.extras && sameFolder(*options.aoDir, *options.extras)));
}

OutputFolders::OutputFolders(const Options& options, const RunSettings& settings)
    : options_(options),
      settings_(settings),
      writesIntoArt_(!settings.artFolder.empty() &&
                     sameFolder(settings.outFolder, settings.artFolder)) {}

// The game's Art folder is made alone, never its parents, and only once a
// map is about to be written into it (createArtFolderFor). A folder that
// cannot be made fails each file planned into it, with the system's reason.
void OutputFolders::createFolders(bool hasInputs) {
  if (options_.dryRun || !hasInputs) return;
  if (!writesIntoArt_) createFolder(settings_.outFolder, true);
  if (settings_.style && options_.extras &&
      (settings_.wants(kExportSpecular) || settings_.wants(kExportDisplacement)))
    createFolder(*options_.extras, true);
}

void OutputFolders::createFolder(const fs::path& folder, bool withParents) {
  std::error_code ec;
  if (withParents)
    fs::create_directories(folder, ec);
  else
    fs::create_directory(folder, ec);
  if (ec)
    uncreatedFolders_.emplace(exactFolderKey(folder), "the folder " + fw::toUtf8(folder) +
                                                          " could not be created: " + ec.message());
}

// Makes the game's missing Art folder when a file of the plan is about to
// be written into it.
void OutputFolders::createArtFolderFor(const ExportPlan& plan) {
  if (!writesIntoArt_ || artFolderTried_) return;
  const std::string art = exactFolderKey(settings_.outFolder);
  for (const PlannedFile& file : plan.files) {
    if (exactFolderKey(file.path.parent_path()) != art) continue;
    artFolderTried_ = true;
    std::error_code ec;
    if (!fs::is_directory(settings_.outFolder, ec)) createFolder(settings_.outFolder, false);
    return;
  }
}

// Refused: a file in a folder that could not be created, a source image of
// this batch when overwriting (a free-style pattern can name one; without
// overwriting it is skipped as any existing file), and a target that an
// earlier file of the batch already planned.
void OutputFolders::dropRefusedTargets(ExportPlan& plan, const std::string& name,
                                       const fy::FileIdentitySet& sources, BatchReport& report) {
  if (!options_.dryRun) createArtFolderFor(plan);
  std::vector<PlannedFile> kept;
  for (PlannedFile& file : plan.files) {
    const std::string target = fw::toUtf8(file.path);
    const auto uncreated = uncreatedFolders_.find(exactFolderKey(file.path.parent_path()));
    if (uncreated != uncreatedFolders_.end()) {
      report.fail(target + ": " + uncreated->second);
      continue;
    }
    if (options_.overwrite && sources.holdsTarget(file.path)) {
      report.fail(target + ": conflict: " + target +
                  " is a source image of this batch and is never written over");
      continue;
    }
    const std::string key = toLowerAscii(fw::toUtf8(file.path.lexically_normal()));
    auto [it, added] = plannedTargets_.emplace(key, name);
    if (!added) {
      report.fail(target + ": conflict: " + target + " already written by " + it->second);
      continue;
    }
    kept.push_back(std::move(file));
  }
  plan.files = std::move(kept);
}

}  // namespace fwrun
