#include "cli/batch_report.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "cli/inputs.h"
#include "core/utf8_text.h"

namespace fwrun {

namespace {

// The pieces joined, their control bytes escaped.
std::string escapedText(LinePieces pieces) {
  std::string text;
  for (const std::string_view piece : pieces)
    fw::emitEscapingControlBytes(piece, [&text](std::string_view part) { text.append(part); });
  return text;
}

// A line gathered in room of its own on its way to the stream, so that a
// line of the usual length reaches the stream in one write.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& stream) : stream_(stream) {}

  void add(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof room_) pass();
      const size_t size = std::min(text.size(), sizeof room_ - used_);
      text.copy(room_ + used_, size);
      used_ += size;
      text.remove_prefix(size);
    }
  }

  void end() {
    add("\n");
    pass();
    stream_.flush();
  }

 private:
  void pass() {
    stream_.write(room_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

  std::ostream& stream_;
  char room_[4096];
  size_t used_ = 0;
};

void writeLine(std::ostream& stream, LinePieces pieces) {
  LineWriter line(stream);
  for (const std::string_view piece : pieces)
    fw::emitEscapingControlBytes(piece, [&line](std::string_view text) { line.add(text); });
  line.end();
}

// The count as decimal text in `room`.
std::string_view decimal(int count, char (&room)[16]) {
  return {room, static_cast<size_t>(std::to_chars(room, room + sizeof room, count).ptr - room)};
}

}  // namespace

// Each line reaches the stream at once, so that a batch stopped part-way
// has printed every line of what it did; a control byte of a file name is
// escaped, so that no name can start a line of its own.
void RunOutput::line(LinePieces pieces) noexcept {
  writeLine(out, pieces);
  keep(pieces);
}

void RunOutput::error(LinePieces pieces) noexcept {
  out.flush();
  writeLine(err, pieces);
  keep(pieces);
}

void RunOutput::keep(LinePieces pieces) noexcept {
  try {
    summary.messages.push_back(escapedText(pieces));
  } catch (const std::bad_alloc&) {
  }
}

void failUsage(RunSummary& summary, RunOutput& output, const std::string& message) {
  summary.usageError = true;
  output.error({"error: ", message});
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
  output_.error({text});
}

void BatchReport::say(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  sayLocked({text});
}

// A line that cannot be kept for later, for want of memory, is printed now.
void BatchReport::sayLocked(LinePieces pieces) {
  if (!held_.empty()) {
    try {
      std::string text;
      for (const std::string_view piece : pieces) text += piece;
      held_.back().push_back(std::move(text));
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  output_.line(pieces);
}

void BatchReport::fail(std::string_view what, std::string_view reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failLocked(what, reason);
}

void BatchReport::failLocked(std::string_view what, std::string_view reason) {
  ++summary_.failed;
  sayLocked({"FAILED ", what, ": ", reason});
}

void BatchReport::failNow(std::string_view what, std::string_view reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  failNowLocked(what, reason);
}

void BatchReport::failNowLocked(std::string_view what, std::string_view reason) {
  ++summary_.failed;
  output_.line({"FAILED ", what, ": ", reason});
}

namespace {

// One line of a plan's issues: a warning, or the failure of a map left out
// for its own file, which is asked for and not made (its target, and why).
struct IssueLine {
  bool failure = false;
  std::string text;
  std::string reason;
};

std::vector<IssueLine> issueLines(const ExportPlan& plan, const std::string& name) {
  std::vector<IssueLine> lines;
  for (const ExportIssue& issue : plan.issues) {
    if (!issue.target.empty())
      lines.push_back({true, fw::toUtf8(issue.target), issue.message});
    else
      lines.push_back({false, "warning: " + name + ": " + issue.message, {}});
  }
  for (const PlannedFile& file : plan.files)
    for (const ExportIssue& issue : file.issues)
      lines.push_back({false, "warning: " + inputName(file.path) + ": " + issue.message, {}});
  return lines;
}

}  // namespace

void BatchReport::planIssues(const ExportPlan& plan, const std::string& name) {
  const std::vector<IssueLine> lines = issueLines(plan, name);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const IssueLine& line : lines) {
    if (line.failure)
      failLocked(line.text, line.reason);
    else
      warnLocked(line.text);
  }
}

void BatchReport::warnAhead(const ExportPlan& plan, const std::string& name) {
  const std::vector<IssueLine> lines = issueLines(plan, name);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const IssueLine& line : lines) {
    if (line.failure) continue;
    sayLocked({line.text});
    shownAhead_.insert(line.text);
  }
}

void BatchReport::warnLocked(const std::string& line) {
  const auto shown = shownAhead_.find(line);
  if (shown == shownAhead_.end())
    sayLocked({line});
  else
    shownAhead_.erase(shown);
}

void BatchReport::placed(const ExportResult& result) {
  const std::string_view target = result.path.native();
  const std::lock_guard<std::mutex> lock(mutex_);
  switch (result.status) {
    case ExportStatus::Written:
      ++summary_.written;
      output_.line({"wrote ", target});
      break;
    case ExportStatus::Skipped:
      ++summary_.skipped;
      output_.line({"skipped (exists; use --overwrite) ", target});
      break;
    case ExportStatus::Failed:
      ++summary_.failed;
      output_.line({"FAILED ", target, ": ", result.message,
                    emptyFileInTheWay(result) ? "; use --overwrite to replace it" : ""});
      break;
  }
}

void BatchReport::done(bool dryRun) {
  const std::lock_guard<std::mutex> lock(mutex_);
  char written[16];
  char skipped[16];
  char failed[16];
  output_.line(
      {dryRun ? "dry run: nothing written; " : "done: ", decimal(summary_.written, written),
       " written, ", decimal(summary_.skipped, skipped), " skipped, ",
       decimal(summary_.failed, failed), " failed"});
}

void BatchReport::holdLines() {
  const std::lock_guard<std::mutex> lock(mutex_);
  held_.emplace_back();
}

// Moving the lines out and printing them allocates nothing.
void BatchReport::releaseLines() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (held_.empty()) return;
  const std::vector<std::string> lines = std::move(held_.front());
  held_.pop_front();
  for (const std::string& line : lines) output_.line({line});
}

}  // namespace fwrun
