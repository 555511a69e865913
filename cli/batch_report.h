#pragma once

// The lines and counts of one batch. A line that comes after a write still
// in progress waits until that write's own lines are out, so the output
// keeps input order although files are written on worker threads. Safe to
// use from several threads (a stop prints the lines of the maps it keeps
// on a thread of its own), except output() and take().
//
// Each count goes with its line, and the lines of what was written, the
// failures and the totals need no memory to be printed: when memory has
// run out, a line that cannot wait for the writes in progress is printed
// at once, out of its place, rather than lost.

#include <deque>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/runner.h"
#include "game/export_plan.h"
#include "game/export_writer.h"

namespace fwrun {

class BatchReport {
 public:
  BatchReport(std::ostream& out, std::ostream& err);
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // The line sink, for notes before the first file and the prompt.
  RunOutput& output() { return output_; }
  // Once the batch's threads are done.
  RunSummary take() { return std::move(summary_); }

  // Prints "error: " + message as a usage error; false, for the caller.
  bool usage(const std::string& message);
  // Prints the error text as a usage error.
  void refuse(const std::string& text);

  // A line of the batch, after every line of the writes still in progress.
  void say(const std::string& text);
  // A failure: "FAILED " + what + ": " + reason, after the writes in
  // progress / at once.
  void fail(std::string_view what, std::string_view reason);
  void failNow(std::string_view what, std::string_view reason);
  // The warnings and left-out maps of one file's plan; a warning already
  // shown ahead for the file is not said again.
  void planIssues(const ExportPlan& plan, const std::string& name);
  // The warnings of one file's plan, shown before its turn.
  void warnAhead(const ExportPlan& plan, const std::string& name);
  // The line and count of one map put in place, at once.
  void placed(const ExportResult& result);
  // "done: ..." or, for a dry run, "dry run: nothing written; ...".
  void done(bool dryRun);

  // A write started: the lines said from now on wait for it.
  void holdLines();
  // The oldest write finished: the lines that waited for it.
  void releaseLines();

 private:
  // The same as the public calls, with the lock held.
  void sayLocked(LinePieces pieces);
  void failLocked(std::string_view what, std::string_view reason);
  void failNowLocked(std::string_view what, std::string_view reason);
  // A warning, unless it was shown ahead; then it is met and not said again.
  void warnLocked(const std::string& line);

  std::mutex mutex_;
  RunSummary summary_;
  RunOutput output_;
  // The warning lines shown ahead and not yet met at their file's turn.
  std::multiset<std::string> shownAhead_;
  // For each write in progress, oldest first, the lines said after it.
  std::deque<std::vector<std::string>> held_;
};

}  // namespace fwrun
