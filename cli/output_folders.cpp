#include "cli/output_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "cli/inputs.h"
#include "core/image_files.h"
#include "core/parent_folder.h"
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

// The game's Art folder is made alone, never its parents; the output and
// extras folders with theirs.
void OutputFolders::createFolder(const fs::path& folder) {
  const std::string key = exactFolderKey(folder);
  auto [tried, added] = triedFolders_.try_emplace(key);
  if (!added) return;
  std::error_code ec;
  if (writesIntoArt_ && key == exactFolderKey(settings_.outFolder))
    fs::create_directory(folder, ec);
  else
    fs::create_directories(folder, ec);
  if (ec)
    tried->second = "the folder " + fw::toUtf8(folder) + " could not be created: " + ec.message();
}

const std::string* OutputFolders::uncreatedReason(const PlannedFile& file) const {
  const auto tried = triedFolders_.find(exactFolderKey(file.path.parent_path()));
  return tried == triedFolders_.end() || tried->second.empty() ? nullptr : &tried->second;
}

// A file can be made in a folder this user may write and search; a missing
// folder is made with its parents, so the nearest folder on its way that is
// there must allow the same. A folder on the way that cannot be searched
// refuses as well. An entry in the way that is no folder is not told here.
OutputFolders::FolderAccess OutputFolders::accessOf(const fs::path& folder) {
  FolderAccess access;
  fs::path at = folder.empty() ? fs::path(".") : folder;
  struct stat entry {};
  while (::stat(at.c_str(), &entry) != 0) {
    const int error = errno;
    access.exists = false;
    if (error == EACCES) access.error = error;
    const fs::path up = fw::parentFolder(at);
    if (error != ENOENT || up == at) return access;
    at = up;
  }
  if (S_ISDIR(entry.st_mode) && ::faccessat(AT_FDCWD, at.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    access.error = errno;
  return access;
}

std::optional<std::string> OutputFolders::writeRefusal(const PlannedFile& file) {
  const fs::path folder = fw::parentFolder(file.path);
  auto [checked, added] = checkedFolders_.try_emplace(exactFolderKey(folder));
  if (added) checked->second = accessOf(folder);
  const FolderAccess& access = checked->second;
  if (access.error == 0) return std::nullopt;
  const std::string reason = std::generic_category().message(access.error);
  if (access.exists) return "cannot open " + fw::quotedPath(file.path) + " for writing: " + reason;
  return "the folder " + fw::toUtf8(folder) + " could not be created: " + reason;
}

void OutputFolders::createFoldersFor(ExportPlan& plan, BatchReport& report) {
  std::vector<PlannedFile> kept;
  for (PlannedFile& file : plan.files) {
    createFolder(file.path.parent_path());
    if (const std::string* reason = uncreatedReason(file))
      report.fail(fw::toUtf8(file.path), *reason);
    else
      kept.push_back(std::move(file));
  }
  plan.files = std::move(kept);
}

// Refused: a file in a folder that an earlier file could not make, a
// source image of this batch when overwriting (a free-style pattern can name
// one; without overwriting it is skipped as any existing file), and a target
// that an earlier file of the batch already planned.
void OutputFolders::dropRefusedTargets(ExportPlan& plan, const std::string& name,
                                       const fy::FileIdentitySet& sources, BatchReport& report) {
  std::vector<PlannedFile> kept;
  for (PlannedFile& file : plan.files) {
    const std::string target = fw::toUtf8(file.path);
    if (const std::string* reason = uncreatedReason(file)) {
      report.fail(target, *reason);
      continue;
    }
    if (options_.overwrite && sources.holdsTarget(file.path)) {
      report.fail(target, "conflict: " + target +
                              " is a source image of this batch and is never written over");
      continue;
    }
    const std::string key = toLowerAscii(fw::toUtf8(file.path.lexically_normal()));
    auto [it, added] = plannedTargets_.emplace(key, name);
    if (!added) {
      report.fail(target, "conflict: " + target + " already written by " + it->second);
      continue;
    }
    kept.push_back(std::move(file));
  }
  plan.files = std::move(kept);
}

}  // namespace fwrun
