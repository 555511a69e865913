#pragma once

// The batch export of the command-line program: from the parsed options to
// files on disk, one line of text per step, and the counters the exit code
// is made from.

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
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
  // Every line printed, in order, without line feeds, as memory allows: a
  // line is printed even when there is no memory to keep it here.
  std::vector<std::string> messages;
  bool usageError = false;
};

// A line given in pieces, printed one after another.
using LinePieces = std::initializer_list<std::string_view>;

// The batch's line sink: result lines go to out, errors to err; both are
// kept in the summary. A line reaches its stream without allocating, so
// that a batch whose memory ran out still tells what it did.
struct RunOutput {
  RunSummary& summary;
  std::ostream& out;
  std::ostream& err;

  void line(LinePieces pieces) noexcept;
  void error(LinePieces pieces) noexcept;

 private:
  void keep(LinePieces pieces) noexcept;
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
