#include "cli/input_plan.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/parent_folder.h"
#include "core/utf8_text.h"

namespace fwrun {

namespace fs = std::filesystem;

namespace {

// What the game calls the format that wins a stem group.
std::string loadedKind(const fs::path& winner) {
  const std::string ext = toLowerAscii(fw::toUtf8(winner.extension()));
  if (ext == ".png") return "PNG";
  if (ext == ".tga") return "TGA";
  if (ext == ".raw") return "RAW";
  return "JPG";
}

// Each folder listed once: the entry a writer would replace for a target,
// looked up among the folder's names without regard to ASCII case.
class FolderEntries {
 public:
  fs::path replacedEntry(const fs::path& target) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return target;
    const fs::path folder = fw::parentFolder(target);
    auto [it, added] = folders_.try_emplace(folder);
    if (added) list(folder, it->second);
    const auto found = it->second.find(toLowerAscii(fw::toUtf8(target.filename())));
    return found == it->second.end() ? fs::path() : folder / found->second;
  }

 private:
  static void list(const fs::path& folder, std::map<std::string, fs::path>& names) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      names.emplace(toLowerAscii(fw::toUtf8(it->path().filename())), it->path().filename());
  }

  std::map<fs::path, std::map<std::string, fs::path>> folders_;
};

}  // namespace

std::optional<fs::path> bakedAoPath(const Options& options, const std::string& name) {
  if (options.ao) return *options.ao;
  if (!options.aoDir) return std::nullopt;
  return findBakedAo(*options.aoDir, fileStem(name));
}

// An input folder that cannot be listed is a failure of the batch, not a
// folder without textures.
InputPlan::InputPlan(const Options& options, const RunSettings& settings) {
  inputs_ = collectInputs(options, &unlisted_);
  findMapsOfTheBatch(options, settings);
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (mapOf_[i]) continue;
    sourceFiles_.add(inputs_[i]);
    if (const std::optional<fs::path> ao = bakedAoPath(options, inputName(inputs_[i])))
      sourceFiles_.add(*ao);
  }
  chooseExported();
}

// An input that is the file another input's map is written to (a map of
// an earlier run of this batch) is no source: exporting it would make a
// map of a map. Files are known by what they are on disk.
void InputPlan::findMapsOfTheBatch(const Options& options, const RunSettings& settings) {
  std::multimap<fy::FileIdentity, size_t> inputsByIdentity;
  for (size_t i = 0; i < inputs_.size(); ++i)
    for (const fy::FileIdentity& identity : fy::fileIdentities(inputs_[i]))
      inputsByIdentity.emplace(identity, i);
  mapOf_.assign(inputs_.size(), std::nullopt);
  FolderEntries entries;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const fw::Image none;
    for (const PlannedPath& target :
         plannedPaths(exportRequest(options, settings, inputName(inputs_[i]), none, nullptr))) {
      const fs::path entry = entries.replacedEntry(target.path);
      if (entry.empty()) continue;
      for (const fy::FileIdentity& identity : fy::fileIdentities(entry)) {
        const auto [first, last] = inputsByIdentity.equal_range(identity);
        for (auto it = first; it != last; ++it)
          if (it->second != i && !mapOf_[it->second])
            mapOf_[it->second] = MapOfInput{i, target.kind};
      }
    }
  }
}

// The input that wins each stem group: the first one, unless a later one
// is what the game loads first.
void InputPlan::chooseExported() {
  std::map<std::string, size_t> winners;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (mapOf_[i]) continue;
    auto [it, added] = winners.emplace(stemGroupKey(inputs_[i]), i);
    if (!added && gameLoadPriority(inputs_[i]) < gameLoadPriority(inputs_[it->second]))
      it->second = i;
  }
  winner_.assign(inputs_.size(), 0);
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (mapOf_[i]) continue;
    winner_[i] = winners.at(stemGroupKey(inputs_[i]));
    if (winner_[i] == i) exported_.push_back(i);
  }
}

size_t InputPlan::sourceCount() const {
  return static_cast<size_t>(std::count(mapOf_.begin(), mapOf_.end(), std::nullopt));
}

std::optional<std::string> InputPlan::skipLine(size_t input) const {
  const std::string name = inputName(inputs_[input]);
  if (const std::optional<MapOfInput> map = mapOf_[input])
    return "not a source: " + name + " is the " + mapKindName(map->kind) +
           " this batch writes for " + inputName(inputs_[map->input]);
  const size_t winner = winner_[input];
  if (winner == input) return std::nullopt;
  return "superseded: " + name + " by " + inputName(inputs_[winner]) + " (the game loads the " +
         loadedKind(inputs_[winner]) + ")";
}

}  // namespace fwrun
