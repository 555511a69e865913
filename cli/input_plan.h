#pragma once

// The inputs of a batch and the part each one plays: a source that is
// exported, a file the game would not load because another of its stem
// group wins ("superseded:"), a map this batch writes for another input
// ("not a source:"), or a file named again under the same name, which is
// the source named first and has no line of its own.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/run_settings.h"
#include "game/path_checks.h"

namespace fwrun {

// The baked AO image read for an input: --ao, or the one found in --ao-dir.
std::optional<std::filesystem::path> bakedAoPath(const Options& options, const std::string& name,
                                                 fy::FolderIndex& folders);

class InputPlan {
 public:
  // Collects the inputs and decides the part of each. The folders the
  // batch writes into are looked at through the index, which must outlive
  // the plan.
  InputPlan(const Options& options, const RunSettings& settings, fy::FolderIndex& folders);

  // Neither a file nor an input folder that failed to list.
  bool empty() const { return inputs_.empty() && unlisted_.empty(); }
  const std::vector<std::filesystem::path>& inputs() const { return inputs_; }
  // Input folders that could not be listed.
  const std::vector<UnlistedFolder>& unlisted() const { return unlisted_; }
  // What the listings of the input folders left out, by folder and reason;
  // the batch's own output and extras folders, and subfolders that hold
  // nothing but the way to them, are no subfolders left out.
  const std::vector<LeftOutEntries>& leftOut() const { return leftOut_; }
  // The sources and their own AO files, which the batch never writes over.
  const fy::FileIdentitySet& sourceFiles() const { return sourceFiles_; }
  // The inputs that are not maps of the batch, each file once.
  size_t sourceCount() const;
  // The input is a file named by an earlier input under the same name (in
  // any letter case), by the same path or another: that input's source, not
  // a second one. It has no line; it is handled with the earlier one.
  bool repeatsAnEarlierInput(size_t input) const { return repeats_[input]; }
  // The indices of the inputs that are exported, in input order.
  const std::vector<size_t>& exported() const { return exported_; }
  // The line that reports an input that is not exported; none for one that
  // is, or that repeats an earlier input.
  std::optional<std::string> skipLine(size_t input) const;

 private:
  // An input whose map is written to another input.
  struct MapOfInput {
    size_t input = 0;
    ExportMapKind kind = kExportNormal;
  };

  // The identities of what each input names, a link's target last.
  using Identities = std::vector<std::vector<fy::FileIdentity>>;

  void leaveOutOwnFolders(const Options& options, const RunSettings& settings);
  void findRepeats(const Identities& identities);
  void findMapsOfTheBatch(const Options& options, const RunSettings& settings,
                          fy::FolderIndex& folders, const Identities& identities);
  void chooseExported();
  bool isMap(size_t input) const { return !madeOf_[input].empty(); }
  // Neither a repeat nor a map: a source of its stem group.
  bool isSource(size_t input) const { return !repeats_[input] && !isMap(input); }
  bool isExported(size_t input) const { return isSource(input) && winner_[input] == input; }
  const MapOfInput& madeOf(size_t input) const;
  std::string mapOrigin(size_t input) const;

  std::vector<std::filesystem::path> inputs_;
  std::vector<UnlistedFolder> unlisted_;
  std::vector<LeftOutEntries> leftOut_;
  fy::FileIdentitySet sourceFiles_;
  // For each input, whether it repeats an earlier one.
  std::vector<bool> repeats_;
  // For each input, the inputs whose maps are written to it, in input order:
  // none for a source.
  std::vector<std::vector<MapOfInput>> madeOf_;
  // For each input, the input that wins its stem group (sources only).
  std::vector<size_t> winner_;
  std::vector<size_t> exported_;
};

}  // namespace fwrun
