#include "cli/batch_report.h"

#include "cli/inputs.h"
#include "core/utf8_text.h"

namespace fwrun {

// Each line reaches the stream at once, so that a batch stopped part-way
// has printed every line of what it did; a control byte of a file name is
// escaped, so that no name can start a line of its own.
void RunOutput::line(const std::string& text) {
  summary.messages.push_back(fw::escapeControlBytes(text));
  out << summary.messages.back() << '\n' << std::flush;
}

void RunOutput::error(const std::string& text) {
  summary.messages.push_back(fw::escapeControlBytes(text));
  out.flush();
  err << summary.messages.back() << '\n' << std::flush;
}

void failUsage(RunSummary& summary, RunOutput& output, const std::string& message) {
  summary.usageError = true;
  output.error("error: " + message);
}

BatchReport::BatchReport(std::ostream& out, std::ostream& err) : output_{summary_, out, err} {}

bool BatchReport::usage(const std::string& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failUsage(summary_, output_, message);
  return false;
}

void BatchReport::refuse(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  summary_.usageError = true;
  output_.error(text);
}

void BatchReport::say(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  sayLocked(text);
}

void BatchReport::sayLocked(const std::string& text) {
  if (held_.empty())
    output_.line(text);
  else
    held_.back().push_back(text);
}

void BatchReport::fail(const std::string& what) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failLocked(what);
}

void BatchReport::failLocked(const std::string& what) {
  ++summary_.failed;
  sayLocked("FAILED " + what);
}

void BatchReport::failNow(const std::string& what) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failNowLocked(what);
}

void BatchReport::failNowLocked(const std::string& what) {
  ++summary_.failed;
  output_.line("FAILED " + what);
}

namespace {

// One line of a plan's issues: a warning, or the failure of a map left out
// for its own file, which is asked for and not made.
struct IssueLine {
  bool failure = false;
  std::string text;
};

std::vector<IssueLine> issueLines(const ExportPlan& plan, const std::string& name) {
  std::vector<IssueLine> lines;
  for (const ExportIssue& issue : plan.issues) {
    if (!issue.target.empty())
      lines.push_back({true, fw::toUtf8(issue.target) + ": " + issue.message});
    else
      lines.push_back({false, "warning: " + name + ": " + issue.message});
  }
  for (const PlannedFile& file : plan.files)
    for (const ExportIssue& issue : file.issues)
      lines.push_back({false, "warning: " + inputName(file.path) + ": " + issue.message});
  return lines;
}

}  // namespace

void BatchReport::planIssues(const ExportPlan& plan, const std::string& name) {
  const std::vector<IssueLine> lines = issueLines(plan, name);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const IssueLine& line : lines) {
    if (line.failure)
      failLocked(line.text);
    else
      warnLocked(line.text);
  }
}

void BatchReport::warnAhead(const ExportPlan& plan, const std::string& name) {
  const std::vector<IssueLine> lines = issueLines(plan, name);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const IssueLine& line : lines) {
    if (line.failure) continue;
    sayLocked(line.text);
    shownAhead_.insert(line.text);
  }
}

void BatchReport::warnLocked(const std::string& line) {
  const auto shown = shownAhead_.find(line);
  if (shown == shownAhead_.end())
    sayLocked(line);
  else
    shownAhead_.erase(shown);
}

void BatchReport::placed(const ExportResult& result) {
  const std::string target = fw::toUtf8(result.path);
  const std::lock_guard<std::mutex> lock(mutex_);
  switch (result.status) {
    case ExportStatus::Written:
      ++summary_.written;
      output_.line("wrote " + target);
      break;
    case ExportStatus::Skipped:
      ++summary_.skipped;
      output_.line("skipped (exists; use --overwrite) " + target);
      break;
    case ExportStatus::Failed:
      failNowLocked(target + ": " + result.message +
                    (emptyFileInTheWay(result) ? "; use --overwrite to replace it" : ""));
      break;
  }
}

void BatchReport::done(bool dryRun) {
  const std::lock_guard<std::mutex> lock(mutex_);
  output_.line(std::string(dryRun ? "dry run: nothing written; " : "done: ") +
               std::to_string(summary_.written) + " written, " + std::to_string(summary_.skipped) +
               " skipped, " + std::to_string(summary_.failed) + " failed");
}

void BatchReport::holdLines() {
  const std::lock_guard<std::mutex> lock(mutex_);
  held_.emplace_back();
}

void BatchReport::releaseLines() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (held_.empty()) return;
  const std::vector<std::string> lines = std::move(held_.front());
  held_.pop_front();
  for (const std::string& line : lines) output_.line(line);
}

}  // namespace fwrun
