#pragma once

// The batch export of the command-line program: from the parsed options to
// files on disk, one line of text per step, and the counters the exit code
// is made from.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/offscreen_context.h"
#include "cli/options.h"
#include "core/pipeline.h"

namespace fy {
class FolderIndex;
}

namespace fwrun {

struct RunFlags {
  bool stdinIsTerminal = false;
  // The game folder came from the settings file, not from --game.
  bool gameFromSettings = false;
  // Where errors go; null: the output stream.
  std::ostream* err = nullptr;
};

struct RunSummary {
  int written = 0;
  int skipped = 0;
  int failed = 0;
  // Every line printed, in order, without line feeds.
  std::vector<std::string> messages;
  bool usageError = false;
};

// The batch's line sink: result lines go to out, errors to err; both are
// kept in the summary.
struct RunOutput {
  RunSummary& summary;
  std::ostream& out;
  std::ostream& err;

  void line(const std::string& text);
  void error(const std::string& text);
};

// Marks the run as a usage error and prints "error: " + message.
void failUsage(RunSummary& summary, RunOutput& output, const std::string& message);

// A new map pipeline over the factory's context.
std::unique_ptr<fw::Pipeline> createPipeline(fw::GLContext& context);

// Runs one batch. The factory is called only when a file reaches generation;
// a ContextError it throws leaves the call, every other failure of a file is
// a "FAILED" line and the batch goes on.
RunSummary runBatch(const Options& options, ContextFactory& factory, std::istream& in,
                    std::ostream& out, const RunFlags& flags);
// The same, looking at the folders it writes into through the index: each
// is listed once for the whole batch.
RunSummary runBatch(const Options& options, ContextFactory& factory, std::istream& in,
                    std::ostream& out, const RunFlags& flags, fy::FolderIndex& entries);

}  // namespace fwrun
