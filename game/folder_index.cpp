/*
 * Keeps a listing of each folder, keyed by the folder's device and inode, so names can be found in
 * any ASCII letter case without listing the folder again. contains, exists, entry and visitNames
 * take the mutex and reach a folder's listing through listed(), which runs the injected lister on
 * first use. listed() fills both a folded-name map and the list in listing order. An exact name is
 * always checked on disk before the listing is consulted. otherCase checks each remembered
 * spelling on disk and drops the spellings that are gone. added() appends a newly placed file to a
 * listing already kept.
 */
#include "game/folder_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/parent_folder.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

// A missing path, or a path component that is not a folder, means nothing is there rather than a
// failed query.
bool isNotFound(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// An entry of the name, whatever it is (a dangling link included).
bool entryExists(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow the link, so a dangling link counts as an entry; any error
  // leaves a status that fs::exists rejects, so the name counts as absent.
  return fs::exists(fs::symlink_status(path, ec));
}

// stat follows links, so two spellings or link paths to one folder give the same device and inode
// pair and share one listing; errno is read right after the failing call.
std::optional<FileIdentity> folderIdentity(const fs::path& folder, std::error_code& error) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::string foldedName(std::string_view name) {
  return toLowerAsciiLetters(std::string(name));
}

}  // namespace

// Names are appended as native bytes, unconverted; an error from opening or from any step ends the
// loop, and names appended before it stay in the vector.
std::error_code listEntryNames(const fs::path& folder, std::vector<std::string>& names) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().native());
  return ec;
}

bool isEmptyFile(const fs::path& entry) {
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

FolderIndex::FolderIndex(FolderLister lister) : lister_(std::move(lister)) {}

// The folder's names, listed on first use. Not kept when the listing fails.
FolderIndex::Names* FolderIndex::listed(const fs::path& folder, std::error_code& error) {
  // A folder that cannot be stat'ed is neither looked up nor listed; error carries the stat
  // failure.
  const std::optional<FileIdentity> identity = folderIdentity(folder, error);
  if (!identity) return nullptr;
  if (auto found = folders_.find(*identity); found != folders_.end()) return &found->second;
  std::vector<std::string> entries;
  error = lister_(folder, entries);
  if (error) return nullptr;
  // The map entry is made only after a successful listing, so a failed folder leaves no entry and
  // is listed again on the next call.
  Names& names = folders_[*identity];
  // Spellings sharing one folded key keep listing order, e.g. "Rock.raw" then "ROCK.RAW" under one
  // key, and the first of them is the one otherCase returns.
  for (const std::string& entry : entries) names.byFoldedName[foldedName(entry)].push_back(entry);
  names.inOrder = std::move(entries);
  return &names;
}

// A listed entry of the folder whose name differs from name in letter case
// alone and that is still there; entries gone since the listing are
// forgotten.
std::optional<std::string> FolderIndex::otherCase(const fs::path& folder, Names& names,
                                                  const std::string& name) {
  const auto spellings = names.byFoldedName.find(foldedName(name));
  if (spellings == names.byFoldedName.end()) return std::nullopt;
  std::vector<std::string>& candidates = spellings->second;
  // The exact name is skipped because callers test it on disk themselves; e.g. with candidates
  // "Rock.raw" and "ROCK.RAW" and name "ROCK.RAW", a vanished "Rock.raw" is erased and the result
  // is nullopt.
  for (auto it = candidates.begin(); it != candidates.end();) {
    if (!entryExists(folder / *it))
      it = candidates.erase(it);
    else if (*it != name)
      return *it;
    else
      ++it;
  }
  return std::nullopt;
}

ExistenceCheck FolderIndex::contains(const fs::path& folder, std::string_view name,
                                     std::string* error) {
  // The lock covers listing and otherCase, since both change folders_ and its spelling vectors.
  const std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  Names* names = listed(folder, ec);
  if (names == nullptr) {
    if (error != nullptr) *error = ec.message();
    return {false, false};
  }
  const std::string exact(name);
  // The exact name is checked on disk first, so an entry created after the listing still counts.
  if (entryExists(folder / exact) || otherCase(folder, *names, exact)) return {true, true};
  return {false, true};
}

ExistenceCheck FolderIndex::exists(const fs::path& path, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec && !isNotFound(ec)) {
    if (error != nullptr) *error = ec.message();
    return {false, false};
  }
  if (fs::exists(status)) return {true, true};
  // Only when nothing exists at the exact path is the parent folder's listing searched under the
  // file name's bytes.
  return contains(fw::parentFolder(path), path.filename().native(), error);
}

fs::path FolderIndex::entry(const fs::path& folder, std::string_view name) {
  const std::string exact(name);
  // The common case, an exact name present, returns without locking or listing.
  if (entryExists(folder / exact)) return folder / exact;
  const std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  Names* names = listed(folder, ec);
  // A listing failure gives an empty path, the same as no match; the error is dropped.
  if (names == nullptr) return {};
  const std::optional<std::string> other = otherCase(folder, *names, exact);
  return other ? folder / *other : fs::path();
}

fs::path FolderIndex::replacedEntry(const fs::path& target) {
  if (entryExists(target)) return target;
  return entry(fw::parentFolder(target), target.filename().native());
}

bool FolderIndex::emptyFileAt(const fs::path& target) {
  const fs::path existing = replacedEntry(target);
  return !existing.empty() && isEmptyFile(existing);
}

std::error_code FolderIndex::visitNames(const fs::path& folder,
                                        const std::function<void(const std::string&)>& visit) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::error_code error;
  if (const Names* listing = listed(folder, error))
    for (const std::string& name : listing->inOrder) visit(name);
  return error;
}

void FolderIndex::added(const fs::path& file) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  // addListed can throw only from growing the map or vectors; clearing every listing keeps added()
  // noexcept and makes each folder be listed afresh, so no kept listing lacks the file.
  try {
    addListed(file);
  } catch (const std::exception&) {
    folders_.clear();
  }
}

void FolderIndex::addListed(const fs::path& file) {
  std::error_code ec;
  const std::optional<FileIdentity> identity = folderIdentity(fw::parentFolder(file), ec);
  if (!identity) return;
  const auto folder = folders_.find(*identity);
  // A folder not yet listed is left alone: its first listing will include the file.
  if (folder == folders_.end()) return;
  const std::string name = file.filename().native();
  std::vector<std::string>& spellings = folder->second.byFoldedName[foldedName(name)];
  // Adding the same name twice, or a name already listed, leaves inOrder without a duplicate.
  if (std::find(spellings.begin(), spellings.end(), name) != spellings.end()) return;
  spellings.push_back(name);
  folder->second.inOrder.push_back(name);
}

}  // namespace fy
