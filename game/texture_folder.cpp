#include "game/texture_folder.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "core/image.h"
#include "game/game_texture.h"
#include "game/upper.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

// A file name split at its last ".", both parts upper-cased.
struct UpperNameParts {
  std::string stem;
  std::string extension;
};

std::optional<UpperNameParts> splitUpperName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return UpperNameParts{toUpper(name.substr(0, dot)), toUpper(name.substr(dot + 1))};
}

bool isImageExtension(const std::string& extension) {
  return extension == "PNG" || extension == "TGA" || extension == "RAW";
}

// The palette for a RAW: STEM.ACT beside it, else DEFAULT.ACT (any case).
std::optional<fs::path> paletteBeside(const fs::path& rawFile, const std::string& upperStem) {
  fs::path folder = rawFile.parent_path();
  if (folder.empty()) folder = ".";
  const std::string own = upperStem + ".ACT";
  std::optional<fs::path> fallback;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string upper = toUpper(fw::toUtf8(it->path().filename()));
    if (upper == own) return it->path();
    if (upper == "DEFAULT.ACT" && !fallback) fallback = it->path();
  }
  return fallback;
}

// A folder still to be read during a tree walk.
struct PendingFolder {
  fs::path folder;
  int depth = 0;
  std::string relFolder;
};

// What a walk of the searched tree collects.
struct FolderScan {
  std::vector<FolderTextureCandidate> images;
  std::vector<FolderTextureCandidate> palettes;
  std::map<fs::path, fs::path> defaultPalettes;  // folder -> its DEFAULT.ACT
};

void scanFile(const fs::directory_entry& entry, const PendingFolder& at, std::string rel,
              const std::set<std::string>& stems, FolderScan& scan) {
  const std::optional<UpperNameParts> parts = splitUpperName(fw::toUtf8(entry.path().filename()));
  if (!parts) return;
  // Keyed by the entry's parent, as a RAW's folder is looked up: the folder as
  // passed may end in a separator that the entry's parent does not have.
  if (parts->stem == "DEFAULT" && parts->extension == "ACT")
    scan.defaultPalettes.emplace(entry.path().parent_path(), entry.path());
  if (stems.count(parts->stem) == 0) return;
  FolderTextureCandidate candidate{parts->stem + "." + parts->extension, at.depth + 1, toUpper(rel),
                                   std::move(rel), entry.path()};
  if (isImageExtension(parts->extension)) {
    scan.images.push_back(std::move(candidate));
  } else if (parts->extension == "ACT") {
    scan.palettes.push_back(std::move(candidate));
  }
}

// Reads one folder: sub-folders go on the stack, files named like a wanted
// stem into the scan. Links are never followed; an entry whose type cannot be
// read is skipped, and an error while listing ends the folder.
void scanFolder(const PendingFolder& at, const std::set<std::string>& stems,
                std::vector<PendingFolder>& stack, FolderScan& scan) {
  std::error_code ec;
  fs::directory_iterator it(at.folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    const fs::file_status status = it->symlink_status(statusError);
    if (statusError || fs::is_symlink(status)) continue;
    const std::string name = fw::toUtf8(it->path().filename());
    std::string rel = at.relFolder.empty() ? name : at.relFolder + "/" + name;
    if (fs::is_directory(status)) {
      stack.push_back({it->path(), at.depth + 1, std::move(rel)});
    } else if (fs::is_regular_file(status)) {
      scanFile(*it, at, std::move(rel), stems, scan);
    }
  }
}

FolderScan scanTree(const fs::path& root, const std::set<std::string>& stems) {
  FolderScan scan;
  std::vector<PendingFolder> stack{{root, 0, ""}};
  while (!stack.empty()) {
    const PendingFolder at = std::move(stack.back());
    stack.pop_back();
    scanFolder(at, stems, stack, scan);
  }
  return scan;
}

// The palette entry of a RAW: STEM.ACT from the RAW's own folder, else that
// folder's DEFAULT.ACT.
std::optional<fs::path> folderPalette(const FolderScan& scan, const FolderTextureCandidate& raw,
                                      const std::string& stem) {
  const fs::path folder = raw.path.parent_path();
  for (const FolderTextureCandidate& palette : scan.palettes)
    if (palette.name == stem + ".ACT" && palette.path.parent_path() == folder) return palette.path;
  const auto fallback = scan.defaultPalettes.find(folder);
  if (fallback != scan.defaultPalettes.end()) return fallback->second;
  return std::nullopt;
}

// The relative path of the file the game would take: PNG, then TGA, then RAW.
std::string gameChoice(const std::vector<const FolderTextureCandidate*>& group,
                       const std::string& stem) {
  for (const char* extension : {".PNG", ".TGA", ".RAW"})
    for (const FolderTextureCandidate* candidate : group)
      if (candidate->name == stem + extension) return candidate->relPath;
  return {};
}

void enterStemGroup(const FolderScan& scan, const std::string& stem,
                    const std::vector<const FolderTextureCandidate*>& group,
                    FolderTextureIndex& index) {
  std::map<std::string, const FolderTextureCandidate*> firstByName;
  for (const FolderTextureCandidate* candidate : group)
    firstByName.emplace(candidate->name, candidate);
  for (const auto& [name, candidate] : firstByName) {
    index.files[name] = candidate->path;
    if (name == stem + ".RAW")
      if (auto palette = folderPalette(scan, *candidate, stem))
        index.files[stem + ".ACT"] = *palette;
  }
  if (group.size() >= 2)
    index.warnings.push_back("several matches for " + stem + "; the game would use " +
                             gameChoice(group, stem));
}

}  // namespace

bool lessFolderCandidate(const FolderTextureCandidate& a, const FolderTextureCandidate& b) {
  if (a.depth != b.depth) return a.depth < b.depth;
  if (a.upperRelPath != b.upperRelPath) return a.upperRelPath < b.upperRelPath;
  return a.relPath < b.relPath;
}

LocatedEntries locatedEntriesFor(std::string_view textureName, const fs::path& file) {
  const std::string stem = textureStem(textureName);
  const std::optional<UpperNameParts> parts = splitUpperName(fw::toUtf8(file.filename()));
  if (stem.empty() || !parts || !isImageExtension(parts->extension)) return {};
  LocatedEntries entries{{stem + "." + parts->extension, file}};
  if (parts->extension == "RAW")
    if (auto palette = paletteBeside(file, parts->stem)) entries.emplace(stem + ".ACT", *palette);
  return entries;
}

FolderTextureIndex indexTextureFolder(const fs::path& root,
                                      const std::vector<std::string>& textureNames) {
  std::set<std::string> stems;
  for (const std::string& name : textureNames)
    if (std::string stem = textureStem(name); !stem.empty()) stems.insert(std::move(stem));
  std::error_code ec;
  if (stems.empty() || root.empty() || !fs::is_directory(root, ec)) return {};

  FolderScan scan = scanTree(root, stems);
  std::sort(scan.images.begin(), scan.images.end(), lessFolderCandidate);
  std::sort(scan.palettes.begin(), scan.palettes.end(), lessFolderCandidate);
  std::map<std::string, std::vector<const FolderTextureCandidate*>> groups;
  for (const FolderTextureCandidate& image : scan.images)
    groups[image.name.substr(0, image.name.size() - 4)].push_back(&image);

  FolderTextureIndex index;
  for (const auto& [stem, group] : groups) enterStemGroup(scan, stem, group, index);
  return index;
}

}  // namespace fy
