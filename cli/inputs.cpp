#include "cli/inputs.h"

#include <algorithm>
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

bool isCollected(const fs::directory_entry& entry) {
  return isRegularFile(entry) && hasTextureExtension(entry.path()) &&
         !isGeneratedMapStem(entry.path());
}

// The entries of a folder that the batch takes, and the error that ended
// the listing early; what was listed before it is kept. With `subfolders`
// the folders in it are listed too (links to folders are not followed), and
// each one that cannot be listed is added to unlisted while the rest of the
// tree is still taken.
std::error_code listFolder(const fs::path& folder, bool subfolders, std::vector<fs::path>& files,
                           std::vector<UnlistedFolder>& unlisted) {
  std::error_code ec;
  std::vector<fs::path> inside;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (subfolders && it->is_directory(typeError) && !it->is_symlink(typeError))
      inside.push_back(it->path());
    else if (isCollected(*it))
      files.push_back(it->path());
  }
  for (const fs::path& subfolder : inside)
    if (const std::error_code failed = listFolder(subfolder, true, files, unlisted))
      unlisted.push_back({subfolder, failed.message()});
  return ec;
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

std::vector<fs::path> collectInputs(const Options& options, std::vector<UnlistedFolder>* unlisted) {
  std::vector<fs::path> collected;
  for (const fs::path& input : options.inputs) {
    if (!isExistingFolder(input)) {
      collected.push_back(input);
      continue;
    }
    std::vector<fs::path> files;
    std::vector<UnlistedFolder> failed;
    if (const std::error_code ec = listFolder(input, options.recursive, files, failed))
      failed.insert(failed.begin(), {input, ec.message()});
    if (unlisted != nullptr) unlisted->insert(unlisted->end(), failed.begin(), failed.end());
    sortPathsNoCase(files);
    collected.insert(collected.end(), files.begin(), files.end());
  }
  return collected;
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

std::optional<fs::path> findBakedAo(const fs::path& folder, const std::string& stem) {
  const std::string wanted = toLowerAscii(stem);
  std::optional<fs::path> best;
  int bestRank = 2;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!isRegularFile(*it)) continue;
    const std::string ext = lowerText(it->path().extension());
    if (ext != ".png" && ext != ".tga" && ext != ".jpg" && ext != ".jpeg") continue;
    const std::string fileStem = lowerText(it->path().stem());
    const int rank = fileStem == wanted + "_ao" ? 0 : fileStem == wanted ? 1 : 2;
    if (rank < bestRank) {
      best = it->path();
      bestRank = rank;
    }
  }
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
