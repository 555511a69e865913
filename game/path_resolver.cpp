#include "game/path_resolver.h"

#include <climits>
#include <system_error>
#include <vector>

#include "core/utf8_text.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithDrive(std::string_view text) {
  return text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':';
}

// The components of a game name, split at both separators; empty and "."
// components are dropped.
std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Relative UTF-8 text without NUL: neither a separator nor a drive letter in
// front. ".." parts are judged by the callers.
bool isRelativeText(std::string_view name) {
  return !name.empty() && !isSeparator(name[0]) && !startsWithDrive(name) &&
         name.find('\0') == std::string_view::npos && fw::isValidUtf8(name);
}

// The drive ("D:") or server ("\\server") part of Windows path text.
std::string_view windowsRootName(std::string_view text) {
  if (startsWithDrive(text)) return text.substr(0, 2);
  if (text.size() > 2 && isSeparator(text[0]) && isSeparator(text[1]) && !isSeparator(text[2])) {
    size_t end = 2;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    return text.substr(0, end);
  }
  return {};
}

// The entries of a folder, other than `name` itself, whose names match it
// without regard to ASCII case, in listing order.
std::vector<fs::path> otherCaseChildren(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> matches;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string entryName = it->path().filename().string();
    if (entryName != name && sameNameNoCase(entryName, name)) matches.push_back(it->path());
  }
  return matches;
}

// Depth first, so that a name is found even when a case-sensitive file
// system holds several folders whose names differ only in case.
fs::path resolveParts(const fs::path& current, const std::vector<std::string_view>& parts,
                      size_t next, ParentSteps parents) {
  if (next == parts.size()) return current;
  if (parts[next] == "..") {
    if (parents == ParentSteps::refuse) return {};
    return resolveParts(current / "..", parts, next + 1, parents);
  }
  const bool last = next + 1 == parts.size();
  auto tryMatch = [&](const fs::path& match) -> fs::path {
    std::error_code ec;
    if (last) return fs::exists(fs::symlink_status(match, ec)) ? match : fs::path();
    return fs::is_directory(match, ec) ? resolveParts(match, parts, next + 1, parents) : fs::path();
  };
  // The exact name first: it needs no listing of the folder.
  const std::string name(parts[next]);
  if (fs::path found = tryMatch(current / name); !found.empty()) return found;
  for (const fs::path& match : otherCaseChildren(current, name))
    if (fs::path found = tryMatch(match); !found.empty()) return found;
  return {};
}

}  // namespace

bool sameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

fs::path pathFromUtf8(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX) || !fw::isValidUtf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "pathFromUtf8");
  return fs::path(std::string(text));
}

bool isContainedName(std::string_view name) {
  if (!isRelativeText(name)) return false;
  for (std::string_view part : components(name))
    if (part == "..") return false;
  return true;
}

fs::path resolveNoCase(const fs::path& root, std::string_view relative, ParentSteps parents) {
  if (root.empty() || !isRelativeText(relative)) return {};
  const std::vector<std::string_view> parts = components(relative);
  if (parts.empty()) return {};
  return resolveParts(root, parts, 0, parents);
}

std::string joinWindowsPath(std::string_view root, std::string_view entry) {
  const std::string_view entryName = windowsRootName(entry);
  const bool entryHasRootDir =
      entry.size() > entryName.size() && isSeparator(entry[entryName.size()]);
  const std::string_view rootName = windowsRootName(root);
  if (!entryName.empty() && (entryHasRootDir || !sameNameNoCase(entryName, rootName)))
    return std::string(entry);
  const std::string_view entryRest = entry.substr(entryName.size());
  if (entryHasRootDir) return std::string(rootName) + std::string(entryRest);
  std::string joined(root);
  const bool rootHasFileName = root.size() > rootName.size() && !isSeparator(root.back());
  if (rootHasFileName) joined += '\\';
  joined += entryRest;
  return joined;
}

}  // namespace fy
