#pragma once

// The inputs of a batch and the part each one plays: a source that is
// exported, a file the game would not load because another of its stem
// group wins ("superseded:"), or a map this batch writes for another input
// ("not a source:").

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
  // What the listings of the input folders left out, by folder and reason.
  const std::vector<LeftOutEntries>& leftOut() const { return leftOut_; }
  // The sources and their own AO files, which the batch never writes over.
  const fy::FileIdentitySet& sourceFiles() const { return sourceFiles_; }
  // The inputs that are not maps of the batch.
  size_t sourceCount() const;
  // The indices of the inputs that are exported, in input order.
  const std::vector<size_t>& exported() const { return exported_; }
  // The line that reports an input that is not exported; none for one that is.
  std::optional<std::string> skipLine(size_t input) const;

 private:
  // An input whose map is written to another input.
  struct MapOfInput {
    size_t input = 0;
    ExportMapKind kind = kExportNormal;
  };

  void findMapsOfTheBatch(const Options& options, const RunSettings& settings,
                          fy::FolderIndex& folders);
  void chooseExported();
  bool isMap(size_t input) const { return !madeOf_[input].empty(); }
  bool isExported(size_t input) const { return !isMap(input) && winner_[input] == input; }
  const MapOfInput& madeOf(size_t input) const;
  std::string mapOrigin(size_t input) const;

  std::vector<std::filesystem::path> inputs_;
  std::vector<UnlistedFolder> unlisted_;
  std::vector<LeftOutEntries> leftOut_;
  fy::FileIdentitySet sourceFiles_;
  // For each input, the inputs whose maps are written to it, in input order:
  // none for a source.
  std::vector<std::vector<MapOfInput>> madeOf_;
  // For each input, the input that wins its stem group (sources only).
  std::vector<size_t> winner_;
  std::vector<size_t> exported_;
};

}  // namespace fwrun
