#include "game/path_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/image.h"
#include "core/parent_folder.h"
#include "game/path_resolver.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

bool isNotFound(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace

std::string transformAscii(std::string text, int (*transform)(int)) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) c = static_cast<char>(transform(byte));
  }
  return text;
}

std::optional<fs::path> findFileNoCase(const fs::path& folder, std::string_view name) {
  fs::path found = resolveNoCase(folder, name);
  std::error_code ec;
  if (found.empty() || !fs::is_regular_file(found, ec)) return std::nullopt;
  return found;
}

std::string pathKey(const fs::path& path) {
  std::string text = fw::toUtf8(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string key = toLowerAsciiLetters(fw::toUtf8(fs::path(text).lexically_normal()));
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool samePath(const fs::path& a, const fs::path& b) {
  std::error_code ecA, ecB;
  const fs::file_status statusA = fs::status(a, ecA);
  const fs::file_status statusB = fs::status(b, ecB);
  if ((ecA && !isNotFound(ecA)) || (ecB && !isNotFound(ecB))) return true;
  if (fs::exists(statusA) && fs::exists(statusB)) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return ec ? true : same;
  }
  return pathKey(a) == pathKey(b);
}

ExistenceCheck fileExistsNoCase(const fs::path& folder, std::string_view name, std::string* error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (sameNameNoCase(fw::toUtf8(it->path().filename()), name)) return {true, true};
  if (ec) {
    if (error != nullptr) *error = ec.message();
    return {false, false};
  }
  return {false, true};
}

ExistenceCheck checkFileExists(const fs::path& path, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec && !isNotFound(ec)) {
    if (error != nullptr) *error = ec.message();
    return {false, false};
  }
  if (fs::exists(status)) return {true, true};
  return fileExistsNoCase(fw::parentFolder(path), fw::toUtf8(path.filename()), error);
}

std::vector<FileIdentity> fileIdentities(const fs::path& path) {
  std::vector<FileIdentity> identities;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return identities;
  identities.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0)
    identities.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
  return identities;
}

fs::path replacedEntry(const fs::path& target) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return target;
  const fs::path folder = fw::parentFolder(target);
  const fs::path existing = resolveNoCase(folder, fw::toUtf8(target.filename()));
  // The resolver reads "\" as a separator; only an entry of the folder itself counts.
  if (existing.empty() || existing.parent_path() != folder) return {};
  return existing;
}

void FileIdentitySet::add(const fs::path& path) {
  for (const FileIdentity& identity : fileIdentities(path)) identities_.insert(identity);
}

bool FileIdentitySet::holds(const fs::path& path) const {
  for (const FileIdentity& identity : fileIdentities(path))
    if (identities_.count(identity) > 0) return true;
  return false;
}

bool FileIdentitySet::holdsTarget(const fs::path& target) const {
  const fs::path entry = replacedEntry(target);
  return !entry.empty() && holds(entry);
}

}  // namespace fy
