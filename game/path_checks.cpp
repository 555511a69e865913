/*
 * Answers path questions for the game tools. Case-insensitive lookups and existence checks are
 * built on resolveNoCase and FolderIndex, and pathKey gives a text key for comparing paths.
 * fileIdentities reads device and inode with lstat and stat. FileIdentitySet stores the identities
 * of added paths and tests later paths or write targets against them. It uses its FolderIndex when
 * given one, and otherwise a fresh folder listing for each lookup.
 */
#include "game/path_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/image.h"
#include "game/folder_index.h"
#include "game/path_resolver.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

// Errors that mean the path is simply absent, as opposed to present but unreadable.
bool isNotFound(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace

std::string transformAscii(std::string text, int (*transform)(int)) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above belong to multi-byte UTF-8 sequences and pass through unchanged.
    if (byte < 0x80) c = static_cast<char>(transform(byte));
  }
  return text;
}

std::optional<fs::path> findFileNoCase(const fs::path& folder, std::string_view name) {
  fs::path found = resolveNoCase(folder, name);
  std::error_code ec;
  // is_regular_file follows links, so a link to a regular file is accepted; a folder, a dangling
  // link or a status error gives none.
  if (found.empty() || !fs::is_regular_file(found, ec)) return std::nullopt;
  return found;
}

std::string pathKey(const fs::path& path) {
  std::string text = fw::toUtf8(path);
  // Backslashes become slashes before normalizing, so "A\B\..\C/" reduces to "A/C/", is
  // lower-cased, and loses its trailing slash to give "a/c".
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string key = toLowerAsciiLetters(fw::toUtf8(fs::path(text).lexically_normal()));
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool samePath(const fs::path& a, const fs::path& b) {
  std::error_code ecA, ecB;
  const fs::file_status statusA = fs::status(a, ecA);
  const fs::file_status statusB = fs::status(b, ecB);
  // A status error other than absence answers yes without any further comparison.
  if ((ecA && !isNotFound(ecA)) || (ecB && !isNotFound(ecB))) return true;
  // Only when both exist can equivalent compare the files themselves; otherwise the text keys
  // decide, so two absent spellings that differ in case count as the same.
  if (fs::exists(statusA) && fs::exists(statusB)) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return ec ? true : same;
  }
  return pathKey(a) == pathKey(b);
}

// One question answers from a listing of its own.
ExistenceCheck fileExistsNoCase(const fs::path& folder, std::string_view name, std::string* error) {
  return FolderIndex().contains(folder, name, error);
}

ExistenceCheck checkFileExists(const fs::path& path, std::string* error) {
  return FolderIndex().exists(path, error);
}

std::vector<FileIdentity> fileIdentities(const fs::path& path) {
  std::vector<FileIdentity> identities;
  struct stat info {};
  // lstat does not follow a link, so the first identity is the entry itself; when nothing is there
  // the list stays empty.
  if (::lstat(path.c_str(), &info) != 0) return identities;
  identities.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
  // For a link, stat adds the target's identity as well; a dangling link keeps only its own.
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0)
    identities.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
  return identities;
}

fs::path replacedEntry(const fs::path& target) {
  return FolderIndex().replacedEntry(target);
}

void FileIdentitySet::add(const fs::path& path) {
  // Both identities of a link are stored, so either the link or its target matches later.
  for (const FileIdentity& identity : fileIdentities(path)) identities_.insert(identity);
}

bool FileIdentitySet::holds(const fs::path& path) const {
  for (const FileIdentity& identity : fileIdentities(path))
    if (identities_.count(identity) > 0) return true;
  return false;
}

bool FileIdentitySet::holdsTarget(const fs::path& target) const {
  const fs::path entry =
      folders_ != nullptr ? folders_->replacedEntry(target) : replacedEntry(target);
  // An empty entry means no file of that name exists in any case, so nothing would be replaced.
  return !entry.empty() && holds(entry);
}

}  // namespace fy
