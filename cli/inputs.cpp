#include "cli/inputs.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/image.h"
#include "game/export_types.h"

namespace fwrun {

namespace fs = std::filesystem;

namespace {

std::string lowerText(const fs::path& path) {
  return toLowerAscii(fw::toUtf8(path));
}

bool isRegularFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec);
}

// What a folder's listing found. Left-out entries are named relative to the
// input folder.
struct Listing {
  std::vector<fs::path> files;
  std::vector<UnlistedFolder> unlisted;
  std::map<LeftOutReason, std::vector<fs::path>> leftOut;
};

// The part an entry plays: collected, listed as a subfolder, left out for
// a reason, or no texture at all (not mentioned).
struct EntryRole {
  enum Kind { Collected, Subfolder, LeftOut, NoTexture } kind;
  LeftOutReason reason = LeftOutReason::GeneratedMap;  // of one left out
};

// A folder in the listing is told whatever its name: without `subfolders`
// --recursive would list it, and a link to one is followed by neither.
EntryRole roleOf(const fs::directory_entry& entry, bool subfolders) {
  std::error_code ec;
  if (entry.is_directory(ec)) {
    if (entry.is_symlink(ec)) return {EntryRole::LeftOut, LeftOutReason::FolderLink};
    if (!subfolders) return {EntryRole::LeftOut, LeftOutReason::Subfolder};
    return {EntryRole::Subfolder};
  }
  if (!hasTextureExtension(entry.path())) return {EntryRole::NoTexture};
  if (!isRegularFile(entry)) return {EntryRole::LeftOut, LeftOutReason::NotAFile};
  if (isGeneratedMapStem(entry.path())) return {EntryRole::LeftOut, LeftOutReason::GeneratedMap};
  return {EntryRole::Collected};
}

// Lists a folder into the listing and returns the error that ended its
// listing early; what was listed before it is kept. With `subfolders` the
// folders in it are listed too (links to folders are not followed), and
// each one that cannot be listed is added to unlisted while the rest of the
// tree is still taken.
std::error_code listFolder(const fs::path& folder, const fs::path& relative, bool subfolders,
                           Listing& listing) {
  std::error_code ec;
  std::vector<fs::path> inside;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const EntryRole role = roleOf(*it, subfolders);
    switch (role.kind) {
      case EntryRole::Collected:
        listing.files.push_back(it->path());
        break;
      case EntryRole::Subfolder:
        inside.push_back(it->path());
        break;
      case EntryRole::LeftOut:
        listing.leftOut[role.reason].push_back(relative / it->path().filename());
        break;
      case EntryRole::NoTexture:
        break;
    }
  }
  for (const fs::path& subfolder : inside)
    if (const std::error_code failed =
            listFolder(subfolder, relative / subfolder.filename(), true, listing))
      listing.unlisted.push_back({subfolder, failed.message(), 0});
  return ec;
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
    for (auto& [reason, names] : listing.leftOut) {
      sortPathsNoCase(names);
      if (leftOut != nullptr) leftOut->push_back({input, reason, std::move(names)});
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
  std::stable_sort(paths.begin(), paths.end(), pathLessNoCase);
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
