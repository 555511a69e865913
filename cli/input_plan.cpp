#include "cli/input_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "cli/own_folders.h"
#include "core/utf8_text.h"
#include "game/folder_index.h"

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

}  // namespace

std::optional<fs::path> bakedAoPath(const Options& options, const std::string& name,
                                    fy::FolderIndex& folders) {
  if (options.ao) return *options.ao;
  if (!options.aoDir) return std::nullopt;
  return findBakedAo(*options.aoDir, fileStem(name), &folders);
}

// An input folder that cannot be listed is a failure of the batch, not a
// folder without textures.
InputPlan::InputPlan(const Options& options, const RunSettings& settings, fy::FolderIndex& folders)
    : sourceFiles_(&folders) {
  inputs_ = collectInputs(options, &unlisted_, &leftOut_);
  leaveOutOwnFolders(options, settings);
  Identities identities;
  for (const fs::path& input : inputs_) identities.push_back(fy::fileIdentities(input));
  findRepeats(identities);
  findMapsOfTheBatch(options, settings, folders, identities);
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (!isSource(i)) continue;
    sourceFiles_.add(inputs_[i]);
    if (const std::optional<fs::path> ao = bakedAoPath(options, inputName(inputs_[i]), folders))
      sourceFiles_.add(*ao);
  }
  chooseExported();
}

// The output and extras folders of the batch, when they lie in an input
// folder, are where its maps go: a subfolder to list with --recursive they
// are not, nor is a subfolder that only leads to them (x of --out x/maps),
// and the note on subfolders leaves them out.
void InputPlan::leaveOutOwnFolders(const Options& options, const RunSettings& settings) {
  std::vector<fs::path> own{settings.outFolder};
  if (options.extras) own.push_back(*options.extras);
  const OwnFolders ownFolders(own);
  for (LeftOutEntries& entries : leftOut_)
    if (entries.reason == LeftOutReason::Subfolder) ownFolders.takeOutOf(entries);
  leftOut_.erase(
      std::remove_if(leftOut_.begin(), leftOut_.end(),
                     [](const LeftOutEntries& entries) { return entries.names.empty(); }),
      leftOut_.end());
}

// A file named again under the same name, by the same path or another (a
// link, a hard link in another folder), is the same texture to the game,
// with the same maps: one source. Under another name it is a second
// texture. A path that leads to no file repeats one that names the same
// place.
void InputPlan::findRepeats(const Identities& identities) {
  std::set<std::pair<std::string, fy::FileIdentity>> files;
  std::set<fs::path> missing;
  const auto place = [](const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
  };
  repeats_.assign(inputs_.size(), false);
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const bool first =
        identities[i].empty()
            ? missing.insert(place(inputs_[i])).second
            : files.emplace(toLowerAscii(inputName(inputs_[i])), identities[i].back()).second;
    repeats_[i] = !first;
  }
}

// An input that is the file another input's map is written to (a map of
// an earlier run of this batch) is no source: exporting it would make a
// map of a map. Files are known by what they are on disk, and a file is
// never a map of itself, through whatever path each input names it.
void InputPlan::findMapsOfTheBatch(const Options& options, const RunSettings& settings,
                                   fy::FolderIndex& folders, const Identities& identities) {
  std::multimap<fy::FileIdentity, size_t> inputsByIdentity;
  // What each input leads to, a link followed.
  std::vector<std::optional<fy::FileIdentity>> fileOf(inputs_.size());
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (!identities[i].empty()) fileOf[i] = identities[i].back();
    for (const fy::FileIdentity& identity : identities[i]) inputsByIdentity.emplace(identity, i);
  }
  madeOf_.assign(inputs_.size(), {});
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (repeats_[i]) continue;  // the maps of the input it repeats
    const fw::Image none;
    for (const PlannedPath& target :
         plannedPaths(exportRequest(options, settings, inputName(inputs_[i]), none, nullptr))) {
      const fs::path entry = folders.replacedEntry(target.path);
      if (entry.empty()) continue;
      for (const fy::FileIdentity& identity : fy::fileIdentities(entry)) {
        const auto [first, last] = inputsByIdentity.equal_range(identity);
        for (auto it = first; it != last; ++it) {
          std::vector<MapOfInput>& madeOf = madeOf_[it->second];
          const bool known = !madeOf.empty() && madeOf.back().input == i;
          if (fileOf[it->second] != fileOf[i] && !known) madeOf.push_back({i, target.kind});
        }
      }
    }
  }
}

// The input that wins each stem group: the first one, unless a later one
// is what the game loads first.
void InputPlan::chooseExported() {
  std::map<std::string, size_t> winners;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (!isSource(i)) continue;
    auto [it, added] = winners.emplace(stemGroupKey(inputs_[i]), i);
    if (!added && gameLoadPriority(inputs_[i]) < gameLoadPriority(inputs_[it->second]))
      it->second = i;
  }
  winner_.assign(inputs_.size(), 0);
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (!isSource(i)) continue;
    winner_[i] = winners.at(stemGroupKey(inputs_[i]));
    if (winner_[i] == i) exported_.push_back(i);
  }
}

size_t InputPlan::sourceCount() const {
  size_t sources = 0;
  for (size_t i = 0; i < inputs_.size(); ++i) sources += isSource(i) ? 1 : 0;
  return sources;
}

// The input a map is told to be made of: one that is exported, else a
// source, else the first.
const InputPlan::MapOfInput& InputPlan::madeOf(size_t input) const {
  const std::vector<MapOfInput>& candidates = madeOf_[input];
  for (const MapOfInput& candidate : candidates)
    if (isExported(candidate.input)) return candidate;
  for (const MapOfInput& candidate : candidates)
    if (isSource(candidate.input)) return candidate;
  return candidates.front();
}

// What the map is, followed back through the maps it is made of until an
// input that is exported, a source that is not, or one met before: "the
// normal map of a_normal.png, itself the normal map this batch writes for
// a.png". Only a file the batch exports is said to be written for.
std::string InputPlan::mapOrigin(size_t input) const {
  std::vector<bool> named(inputs_.size(), false);
  std::string text;
  for (size_t map = input;; map = madeOf(map).input) {
    named[map] = true;
    const MapOfInput& from = madeOf(map);
    const std::string kind = "the " + mapKindName(from.kind);
    const std::string source = inputName(inputs_[from.input]);
    if (isExported(from.input)) return text + kind + " this batch writes for " + source;
    text += kind + " of " + source;
    if (!isMap(from.input) || named[from.input]) return text;
    text += ", itself ";
  }
}

std::optional<std::string> InputPlan::skipLine(size_t input) const {
  if (repeats_[input]) return std::nullopt;
  const std::string name = inputName(inputs_[input]);
  if (isMap(input)) return "not a source: " + name + " is " + mapOrigin(input);
  const size_t winner = winner_[input];
  if (winner == input) return std::nullopt;
  return "superseded: " + name + " by " + inputName(inputs_[winner]) + " (the game loads the " +
         loadedKind(inputs_[winner]) + ")";
}

}  // namespace fwrun
