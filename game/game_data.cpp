/*
 * Finds game assets by folder and name through three layers: hand-located ART files, the Work
 * folder, then the game's POD archives and loose files. The constructor opens the archives named
 * by pod.ini, and records missing archives and open failures instead of throwing. read takes the
 * first layer that holds the asset and records the next one as shadowed. lookupGame orders POD
 * hits by the pod list and puts the loose file first or last. The list functions merge names from
 * every source into one sorted set. Names are checked with isContainedName before they are found
 * on disk through resolveNoCase.
 */
#include "game/game_data.h"

#include <set>
#include <stdexcept>
#include <system_error>

#include "core/image.h"
#include "game/whole_file.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

// An empty path, the result of a failed lookup, is rejected before any query; a status error
// counts as not a regular file.
bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// folder\name under a base folder on disk, without regard to case. Either part
// that would leave the base (or is not UTF-8) names nothing on disk.
fs::path findOnDisk(const fs::path& base, std::string_view folder, std::string_view name) {
  // Both parts are checked on their own before being joined with "\" into the Windows-style
  // relative path that resolveNoCase takes.
  if (!isContainedName(folder) || !isContainedName(name)) return {};
  return resolveNoCase(base, std::string(folder) + "\\" + std::string(name));
}

bool endsWithAny(std::string_view text, const std::vector<std::string>& suffixes) {
  for (const std::string& suffix : suffixes)
    if (endsWith(text, suffix)) return true;
  return false;
}

// Regular files directly in a folder whose upper-cased names end with one of
// the extensions. A folder that cannot be listed, or an error part-way, ends
// the listing quietly.
void addFolderFiles(const fs::path& folder, const std::vector<std::string>& extensions,
                    std::set<std::string>& names) {
  // An empty folder comes from a failed case-insensitive resolve and adds nothing.
  if (folder.empty()) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    // An entry whose status cannot be read is skipped; the listing goes on.
    if (!it->is_regular_file(statusError)) continue;
    // The whole name is upper-cased before matching, e.g. "rock.png" becomes "ROCK.PNG" and
    // matches ".PNG", and is stored upper-cased.
    std::string upper = toUpper(it->path().filename().string());
    if (endsWithAny(upper, extensions)) names.insert(std::move(upper));
  }
}

struct Candidate {
  std::string label;
  // Candidates are kept in priority order; pod indexes both pods and podNames.
  int pod = -1;  // index into pods, -1 for the loose file
};

}  // namespace

GameData::GameData(fs::path gameFolder) : root(std::move(gameFolder)) {
  // Without a root nothing is mounted, and lookupGame and listGame return nothing.
  if (root.empty()) return;
  std::string message;
  const std::vector<fs::path> list = readPodList(root, &message);
  // A problem reading pod.ini is recorded as a warning and mounting goes on with whatever list was
  // returned.
  if (!message.empty()) warnings.push_back(message);
  for (const fs::path& entry : list) {
    const std::string text = entry.string();
    const fs::path joined = podListEntryPath(root, text);
    if (!isRegularFile(joined)) {
      // An entry that names no regular file goes to missingPods, not to warnings.
      missingPods.push_back(entry);
      continue;
    }
    try {
      pods.push_back(PodArchive::open(joined));
      // podNames is appended only after the archive opened, so it stays parallel to pods.
      podNames.push_back(text);
    } catch (const std::runtime_error& e) {
      warnings.emplace_back(e.what());
    }
  }
}

std::optional<AssetRead> GameData::read(std::string_view folder, std::string_view name) const {
  std::vector<std::pair<std::string, fs::path>> candidates;
  if (fs::path located = findLocated(layers, folder, name); !located.empty())
    candidates.emplace_back("located", std::move(located));
  if (fs::path work = findInWorkFolder(layers, folder, name); !work.empty())
    candidates.emplace_back("work", std::move(work));
  // With no located or Work file, the game lookup's own source and shadowed copy are returned
  // unchanged.
  if (candidates.empty()) return lookupGame(folder, name, preferLoose, true);

  AssetRead result;
  const auto& [label, file] = candidates.front();
  result.bytes = readLabelledFile(file, label == "work" ? "work file" : "located file");
  result.source = label;
  result.file = file;
  // When both the located and the Work file exist, "work" is the shadowed copy and the game is not
  // consulted; otherwise a game lookup without reading bytes names the shadowed source.
  if (candidates.size() > 1) {
    result.shadowed = candidates[1].first;
  } else if (auto game = lookupGame(folder, name, preferLoose, false)) {
    result.shadowed = game->source;
  }
  return result;
}

std::optional<AssetRead> GameData::readGame(std::string_view folder, std::string_view name) const {
  return lookupGame(folder, name, preferLoose, true);
}

std::optional<AssetRead> GameData::readGamePodsFirst(std::string_view folder,
                                                     std::string_view name) const {
  return lookupGame(folder, name, false, true);
}

std::optional<AssetRead> GameData::lookupGame(std::string_view folder, std::string_view name,
                                              bool looseFirst, bool readBytes) const {
  if (root.empty()) return std::nullopt;
  // E.g. folder "art" and name "rock.raw" give the key "ART\ROCK.RAW", exact-matched in each POD.
  const std::string key = toUpper(folder) + "\\" + toUpper(name);
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < pods.size(); ++i)
    if (pods[i].find(key) != nullptr) candidates.push_back({podNames[i], static_cast<int>(i)});
  fs::path loose = findOnDisk(root, folder, name);
  if (isRegularFile(loose)) {
    // E.g. if PODs A and B hold the key and a loose file exists: with looseFirst the source is
    // "loose" and B is not named; otherwise the source is A and the shadowed copy is B.
    auto at = looseFirst ? candidates.begin() : candidates.end();
    candidates.insert(at, Candidate{"loose", -1});
  }
  if (candidates.empty()) return std::nullopt;

  AssetRead result;
  const Candidate& first = candidates.front();
  result.source = first.label;
  if (candidates.size() > 1) result.shadowed = candidates[1].label;
  if (first.pod < 0) result.file = loose;
  // With readBytes false, only the labels and the loose path are filled and nothing is read.
  if (!readBytes) return result;
  if (first.pod < 0) {
    result.bytes = readLabelledFile(loose, "loose file");
  } else {
    const PodArchive& pod = pods[static_cast<size_t>(first.pod)];
    auto bytes = pod.read(key);
    // find reported the entry, so a failed read is an error, not a miss.
    if (!bytes)
      throw std::runtime_error("POD " + fw::toUtf8(pod.path) + ": entry vanished: " + key);
    result.bytes = std::move(*bytes);
  }
  return result;
}

std::vector<std::string> GameData::list(std::string_view folder, std::string_view extension) const {
  return list(folder, std::vector<std::string>{std::string(extension)});
}

std::vector<std::string> GameData::list(std::string_view folder,
                                        const std::vector<std::string>& extensions) const {
  std::vector<std::string> game = listGame(folder, extensions);
  if (!layers) return game;
  std::set<std::string> names(game.begin(), game.end());
  const std::vector<std::string> normalised = normaliseExtensions(extensions);
  // Located keys are offered only for ART, and only while their files are still regular files;
  // they are matched as stored, against the upper-cased extensions.
  if (toUpper(folder) == "ART") {
    for (const auto& [key, file] : layers->located)
      if (endsWithAny(key, normalised) && isRegularFile(file)) names.insert(key);
  }
  if (!layers->workFolder.empty() && isContainedName(folder))
    addFolderFiles(resolveNoCase(layers->workFolder, folder), normalised, names);
  // The set gives byte-sorted names without duplicates when a name is in more than one layer.
  return {names.begin(), names.end()};
}

std::vector<std::string> GameData::listGame(std::string_view folder,
                                            const std::vector<std::string>& extensions) const {
  if (root.empty()) return {};
  const std::vector<std::string> normalised = normaliseExtensions(extensions);
  const std::string prefix = toUpper(folder) + "\\";
  std::set<std::string> names;
  for (const PodArchive& pod : pods) {
    for (const PodEntry& entry : pod.entries) {
      // The name must be longer than the prefix and start with it; e.g. with prefix "ART\",
      // "ART\SUB\X.RAW" leaves "SUB\X.RAW", which holds a "\" and is skipped as a subfolder entry.
      if (entry.name.size() <= prefix.size() || entry.name.compare(0, prefix.size(), prefix) != 0)
        continue;
      std::string rest = entry.name.substr(prefix.size());
      if (rest.find('\\') == std::string::npos && endsWithAny(rest, normalised))
        names.insert(std::move(rest));
    }
  }
  if (isContainedName(folder)) addFolderFiles(resolveNoCase(root, folder), normalised, names);
  return {names.begin(), names.end()};
}

fs::path findLocated(const std::shared_ptr<const LookupLayers>& layers, std::string_view folder,
                     std::string_view name) {
  if (!layers || toUpper(folder) != "ART") return {};
  auto it = layers->located.find(toUpper(name));
  // A located file that is no longer a regular file gives an empty path, so read falls through to
  // the next layer.
  if (it == layers->located.end() || !isRegularFile(it->second)) return {};
  return it->second;
}

fs::path findInWorkFolder(const std::shared_ptr<const LookupLayers>& layers,
                          std::string_view folder, std::string_view name) {
  if (!layers || layers->workFolder.empty()) return {};
  fs::path file = findOnDisk(layers->workFolder, folder, name);
  return isRegularFile(file) ? file : fs::path();
}

fs::path findChildNoCase(const fs::path& folder, std::string_view name) {
  return resolveNoCase(folder, name);
}

std::vector<uint8_t> readLabelledFile(const fs::path& file, const std::string& label) {
  auto bytes = readWholeFile(file);
  if (!bytes)
    throw std::runtime_error(label + " " + fw::toUtf8(file) + ": cannot be opened for reading");
  return std::move(*bytes);
}

std::vector<std::string> normaliseExtensions(const std::vector<std::string>& extensions) {
  std::vector<std::string> result;
  result.reserve(extensions.size());
  for (const std::string& extension : extensions) {
    std::string upper = toUpper(extension);
    // E.g. "png" and ".png" both become ".PNG"; an empty extension stays empty, and endsWith then
    // matches every name.
    if (!upper.empty() && upper[0] != '.') upper.insert(upper.begin(), '.');
    result.push_back(std::move(upper));
  }
  return result;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

fs::path podListEntryPath(const fs::path& root, std::string_view entry) {
  const std::string rootText = root.string();
  const std::string joined = joinWindowsPath(rootText, entry);
  std::string_view rest;
  fs::path base;
  // The root counts only as a whole: /games/hex2/x.pod does not lie under
  // /games/hex.
  const bool underRoot = !rootText.empty() && joined.compare(0, rootText.size(), rootText) == 0 &&
                         (joined.size() == rootText.size() || isSeparator(rootText.back()) ||
                          isSeparator(joined[rootText.size()]));
  if (underRoot) {
    base = root;
    rest = std::string_view(joined).substr(rootText.size());
  } else if (!joined.empty() && isSeparator(joined[0]) &&
             !(joined.size() > 1 && isSeparator(joined[1]))) {
    // A path starting with exactly one separator is resolved from the file-system root; two
    // leading separators fall through to the empty result.
    base = "/";
    rest = joined;
  } else {
    return {};  // another drive or a server share: nothing on this file system
  }
  while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
  // Unlike the asset lookups, pod.ini entries may contain parent steps.
  return resolveNoCase(base, rest, ParentSteps::allow);
}

}  // namespace fy
