#pragma once

// Sources decoded on worker threads ahead of their turn on the GL thread:
// the source image and, unless the batch writes into the baked-AO folder,
// the baked AO.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/input_plan.h"
#include "cli/options.h"
#include "cli/task_pool.h"
#include "core/image.h"

namespace fwrun {

// Sources decoded ahead of the GL thread; more only holds more images.
inline constexpr size_t kDecodedAhead = 2;

// What a worker read for one input; a failure is kept for its turn.
struct Decoded {
  std::vector<std::string> warnings;
  std::optional<fw::Image> image;
  std::exception_ptr error;
  bool bakedAoRead = false;
  std::optional<std::filesystem::path> bakedAoFile;
  std::shared_ptr<const fw::Image> bakedAo;
  std::exception_ptr bakedAoError;
};

// The baked AO to use from the file found at the input's turn: the one the
// worker read when it read that file (its failure thrown), else read now.
std::shared_ptr<const fw::Image> takeBakedAo(Decoded& decoded,
                                             const std::optional<std::filesystem::path>& file);

class DecodeAhead {
 public:
  // The decodes read the options and the plan, which outlive the pool.
  DecodeAhead(const Options& options, const InputPlan& plan, fy::FolderIndex& folders,
              std::filesystem::path gameFolder, bool bakedAoWritten)
      : options_(options),
        plan_(plan),
        folders_(folders),
        gameFolder_(std::move(gameFolder)),
        bakedAoWritten_(bakedAoWritten) {}

  // Starts the decodes up to a few exported inputs past this one.
  void start(TaskPool& pool, size_t exportIndex);
  // Waits for the decode of the exported input and hands it over.
  Decoded take(size_t exportIndex);

 private:
  Decoded decode(const std::filesystem::path& input) const;

  const Options& options_;
  const InputPlan& plan_;
  fy::FolderIndex& folders_;
  const std::filesystem::path gameFolder_;
  const bool bakedAoWritten_;
  std::vector<std::future<Decoded>> decodes_;
};

}  // namespace fwrun
