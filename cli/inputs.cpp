#include "cli/inputs.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <system_error>

#include "cli/folder_entries.h"
#include "core/image.h"
#include "game/export_types.h"

namespace fwrun {

namespace fs = std::filesystem;

namespace {

std::string lowerText(const fs::path& path) {
  return toLowerAscii(fw::toUtf8(path));
}

// What a folder's listing found. Left-out entries are named relative to the
// input folder, in listing order.
struct Listing {
  std::vector<fs::path> files;
  std::vector<UnlistedFolder> unlisted;
  std::map<LeftOutReason, LeftOutEntries> leftOut;
};

// The part an entry plays: collected, listed as a subfolder, left out for
// a reason, or no texture at all (not mentioned).
struct EntryRole {
  enum Kind { Collected, Subfolder, LeftOut, NoTexture } kind;
  LeftOutReason reason = LeftOutReason::GeneratedMap;  // of one left out
};

// The type of what the entry leads to: a link's target, by a status query;
// any other entry's as listed.
fs::file_type targetType(const fs::path& folder, const FolderEntry& entry) {
  if (entry.type != fs::file_type::symlink) return entry.type;
  std::error_code ec;
  return fs::status(folder / entry.name, ec).type();
}

// A folder in the listing is told whatever its name: without `subfolders`
// --recursive would list it, and a link to one is followed by neither.
// Only a link is queried; the listing tells what any other entry is.
EntryRole roleOf(const fs::path& folder, const FolderEntry& entry, bool subfolders) {
  const fs::file_type type = targetType(folder, entry);
  if (type == fs::file_type::directory) {
    if (entry.type == fs::file_type::symlink)
      return {EntryRole::LeftOut, LeftOutReason::FolderLink};
    if (!subfolders) return {EntryRole::LeftOut, LeftOutReason::Subfolder};
    return {EntryRole::Subfolder};
  }
  const fs::path name = entry.name;
  if (!hasTextureExtension(name)) return {EntryRole::NoTexture};
  if (type != fs::file_type::regular) return {EntryRole::LeftOut, LeftOutReason::NotAFile};
  if (isGeneratedMapStem(name)) return {EntryRole::LeftOut, LeftOutReason::GeneratedMap};
  return {EntryRole::Collected};
}

// Adds the entry, named relative to the input folder, to those left out.
void leaveOut(LeftOutEntries& entries, const fs::path& relative, const FolderEntry& entry) {
  entries.names.push_back(relative.empty() ? fs::path(entry.name) : relative / entry.name);
  entries.inodes.push_back(entry.inode);
}

// Lists a folder into the listing and returns the error that ended its
// listing early; what was listed before it is kept. With `subfolders` the
// folders in it are listed too (links to folders are not followed), and
// each one that cannot be listed is added to unlisted while the rest of the
// tree is still taken.
std::error_code listFolder(const fs::path& folder, const fs::path& relative, bool subfolders,
                           Listing& listing) {
  std::vector<fs::path> inside;
  const std::error_code ec = visitFolderEntries(folder, [&](const FolderEntry& entry) {
    const EntryRole role = roleOf(folder, entry, subfolders);
    switch (role.kind) {
      case EntryRole::Collected:
        listing.files.push_back(folder / entry.name);
        break;
      case EntryRole::Subfolder:
        inside.push_back(folder / entry.name);
        break;
      case EntryRole::LeftOut:
        leaveOut(listing.leftOut[role.reason], relative, entry);
        break;
      case EntryRole::NoTexture:
        break;
    }
    return true;
  });
  for (const fs::path& subfolder : inside)
    if (const std::error_code failed =
            listFolder(subfolder, relative / subfolder.filename(), true, listing))
      listing.unlisted.push_back({subfolder, failed.message(), 0});
  return ec;
}

// The order that sorts the paths without regard to case, ties kept in
// place. A folder may hold many thousand entries: each name is lower-cased
// once, and their order is sorted, not the names.
std::vector<size_t> orderNoCase(const std::vector<fs::path>& paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const fs::path& path : paths) keys.push_back(lowerText(path));
  std::vector<size_t> order(paths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  return order;
}

// The items taken in that order.
template <typename Item>
std::vector<Item> inOrder(std::vector<Item>& items, const std::vector<size_t>& order) {
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (const size_t item : order) sorted.push_back(std::move(items[item]));
  return sorted;
}

// Sorts the entries by name without regard to case.
void sortNoCase(LeftOutEntries& entries) {
  const std::vector<size_t> order = orderNoCase(entries.names);
  entries.names = inOrder(entries.names, order);
  entries.inodes = inOrder(entries.inodes, order);
}

// Sorts the folders that failed to list among the listed files, whose
// first index among all inputs is `first`.
void placeUnlisted(std::vector<UnlistedFolder>& unlisted, const std::vector<fs::path>& files,
                   size_t first) {
  std::stable_sort(unlisted.begin(), unlisted.end(),
                   [](const UnlistedFolder& a, const UnlistedFolder& b) {
                     return pathLessNoCase(a.folder, b.folder);
                   });
  for (UnlistedFolder& folder : unlisted)
    folder.before = first + static_cast<size_t>(std::lower_bound(files.begin(), files.end(),
                                                                 folder.folder, pathLessNoCase) -
                                                files.begin());
}

// The words of a left-out note after the count, for one entry or several.
std::string leftOutWhy(LeftOutReason reason, bool one) {
  switch (reason) {
    case LeftOutReason::GeneratedMap:
      return one ? "file left out as a map this program writes (name ending in _n or _ao)"
                 : "files left out as maps this program writes (names ending in _n or _ao)";
    case LeftOutReason::NotAFile:
      return one ? "entry with a texture's name left out that is not a file"
                 : "entries with a texture's name left out that are not files";
    case LeftOutReason::FolderLink:
      return one ? "link to a folder not followed" : "links to folders not followed";
    case LeftOutReason::Subfolder:
      return one ? "subfolder not listed (use --recursive to include it)"
                 : "subfolders not listed (use --recursive to include them)";
  }
  return {};
}

bool isExistingFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An existing file, or a path through one, can never be made a folder.
bool isNonFolder(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return ec == std::errc::not_a_directory;
  return fs::exists(status) && !fs::is_directory(status);
}

std::optional<std::string> nonFolderProblem(const char* option,
                                            const std::optional<fs::path>& folder) {
  if (!folder || !isNonFolder(*folder)) return std::nullopt;
  return std::string(option) + " is not a folder: " + fw::toUtf8(*folder);
}

}  // namespace

std::string inputName(const fs::path& input) {
  if (input.has_filename()) return fw::toUtf8(input.filename());
  const std::string text = fw::toUtf8(input);
  const std::string parent = fw::toUtf8(input.parent_path());
  const std::string name = fw::toUtf8(input.parent_path().filename()) + text.substr(parent.size());
  return name.empty() ? text : name;
}

std::optional<std::string> outputFolderProblem(const Options& options) {
  if (auto problem = nonFolderProblem("--out", options.out)) return problem;
  return nonFolderProblem("--extras", options.extras);
}

std::vector<fs::path> collectInputs(const Options& options, std::vector<UnlistedFolder>* unlisted,
                                    std::vector<LeftOutEntries>* leftOut) {
  std::vector<fs::path> collected;
  for (const fs::path& input : options.inputs) {
    if (!isExistingFolder(input)) {
      collected.push_back(input);
      continue;
    }
    Listing listing;
    if (const std::error_code ec = listFolder(input, fs::path(), options.recursive, listing))
      listing.unlisted.push_back({input, ec.message(), 0});
    sortPathsNoCase(listing.files);
    placeUnlisted(listing.unlisted, listing.files, collected.size());
    if (unlisted != nullptr)
      unlisted->insert(unlisted->end(), listing.unlisted.begin(), listing.unlisted.end());
    if (leftOut != nullptr)
      for (auto& [reason, entries] : listing.leftOut) {
        entries.folder = input;
        entries.reason = reason;
        sortNoCase(entries);
        leftOut->push_back(std::move(entries));
      }
    collected.insert(collected.end(), listing.files.begin(), listing.files.end());
  }
  return collected;
}

std::string leftOutNote(const LeftOutEntries& entries) {
  constexpr size_t kNamesShown = 3;
  const size_t count = entries.names.size();
  std::string text = fw::toUtf8(entries.folder) + ": " + std::to_string(count) + " " +
                     leftOutWhy(entries.reason, count == 1) + ":";
  for (size_t i = 0; i < std::min(count, kNamesShown); ++i)
    text += (i == 0 ? " " : ", ") + fw::toUtf8(entries.names[i]);
  if (count > kNamesShown) text += ", ...";
  return text;
}

bool hasTextureExtension(const fs::path& path) {
  const std::string ext = lowerText(path.extension());
  return ext == ".png" || ext == ".tga" || ext == ".jpg" || ext == ".jpeg" || ext == ".raw";
}

bool isGeneratedMapStem(const fs::path& path) {
  const std::string stem = lowerText(path.stem());
  return endsWith(stem, "_n") || endsWith(stem, "_ao");
}

bool pathLessNoCase(const fs::path& a, const fs::path& b) {
  return lowerText(a) < lowerText(b);
}

void sortPathsNoCase(std::vector<fs::path>& paths) {
  paths = inOrder(paths, orderNoCase(paths));
}

std::string stemGroupKey(const fs::path& path) {
  return lowerText(path.lexically_normal().parent_path()) + "|" + lowerText(path.stem());
}

int gameLoadPriority(const fs::path& path) {
  const std::string ext = lowerText(path.extension());
  if (ext == ".png") return 0;
  if (ext == ".tga") return 1;
  if (ext == ".raw") return 2;
  return 3;
}

std::optional<fs::path> findBakedAo(const fs::path& folder, const std::string& stem,
                                    fy::FolderIndex* index) {
  const std::string wanted = toLowerAscii(stem);
  std::optional<fs::path> best;
  int bestRank = 2;
  const auto consider = [&](const fs::path& file) {
    const std::string ext = lowerText(file.extension());
    if (ext != ".png" && ext != ".tga" && ext != ".jpg" && ext != ".jpeg") return;
    const std::string fileStem = lowerText(file.stem());
    const int rank = fileStem == wanted + "_ao" ? 0 : fileStem == wanted ? 1 : 2;
    std::error_code ec;
    if (rank < bestRank && fs::is_regular_file(file, ec)) {
      best = file;
      bestRank = rank;
    }
  };
  // Without the batch's index, a listing of this search's own.
  fy::FolderIndex own;
  (index != nullptr ? *index : own).visitNames(folder, [&](const std::string& name) {
    consider(folder / name);
  });
  return best;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && !ec && fs::exists(b, ec) && !ec) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return normalFolderKey(a) == normalFolderKey(b);
}

std::string normalFolderKey(const fs::path& path) {
  std::string key = lowerText(path.lexically_normal());
  while (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

}  // namespace fwrun
