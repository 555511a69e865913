#include "cli/runner.h"

#include <exception>
#include <istream>
#include <optional>
#include <ostream>

#include "cli/batch_report.h"
#include "cli/decode_ahead.h"
#include "cli/input_plan.h"
#include "cli/map_generation.h"
#include "cli/output_folders.h"
#include "cli/run_settings.h"
#include "cli/task_pool.h"
#include "cli/write_queue.h"
#include "core/utf8_text.h"
#include "game/folder_index.h"

namespace fwrun {

namespace fs = std::filesystem;

namespace {

// The warnings of every exported input's plan, before the question that
// they bear on. The inputs are planned by name alone: their sizes are known
// only once they are read, so the warnings on sizes come at their turn.
void warnAhead(const Options& options, const RunSettings& settings, const InputPlan& plan,
               fy::FolderIndex& entries, BatchReport& report) {
  const fw::Image unread;
  for (size_t input : plan.exported()) {
    const std::string name = inputName(plan.inputs()[input]);
    try {
      report.warnAhead(planExport(exportRequest(options, settings, name, unread, nullptr),
                                  &settings.gameData, entries),
                       name);
    } catch (const std::exception&) {
      // The input's own turn reports the failure.
    }
  }
}

// Writing into the game's Art folder is confirmed, by --yes or an answer
// on a terminal. Nothing is asked when no file was collected (every input
// folder failed to list) or no map goes into the Art folder: nothing will be
// written there.
bool confirm(const Options& options, const RunSettings& settings, const InputPlan& plan,
             bool writesIntoArt, fy::FolderIndex& entries, std::istream& in, bool stdinIsTerminal,
             BatchReport& report) {
  if (!writesIntoArt || options.dryRun || options.yes || plan.inputs().empty()) return true;
  size_t mapsThere = 0;
  for (ExportMapKind kind : settings.maps)
    if (!settings.style || kind == kExportNormal || kind == kExportAo) ++mapsThere;
  const size_t count = plan.sourceCount() * mapsThere;
  if (count == 0) return true;
  std::string answer;
  if (stdinIsTerminal) {
    warnAhead(options, settings, plan, entries, report);
    report.output().out << "Write up to " << count << " file" << (count == 1 ? "" : "s") << " into "
                        << fw::escapeControlBytes(fw::toUtf8(settings.outFolder)) << "? [y/N] "
                        << std::flush;
    if (!std::getline(in, answer)) answer.clear();
    answer = toLowerAscii(answer);
  }
  if (answer == "y" || answer == "yes") return true;
  report.refuse(stdinIsTerminal
                    ? "refused: writing into the game's Art folder needs confirmation (answer "
                      "y, or pass --yes)"
                    : "refused: writing into the game's Art folder needs --yes when stdin is "
                      "not a terminal");
  return false;
}

// What the listings of the input folders left out, one note per folder and
// reason.
void noteLeftOutEntries(const InputPlan& plan, BatchReport& report) {
  for (const LeftOutEntries& entries : plan.leftOut()) report.say("note: " + leftOutNote(entries));
}

bool targetExists(const PlannedFile& file) {
  for (const ExportIssue& issue : file.issues)
    if (issue.code == ExportIssueCode::TargetExists) return true;
  return false;
}

// What the real run will do with a planned file.
std::string dryRunLine(const PlannedFile& file, bool overwrite, OutputFolders& folders) {
  const std::string target = fw::toUtf8(file.path);
  if (!overwrite && targetExists(file))
    return file.targetEmpty ? "would fail (an empty file is in the way; use --overwrite) " + target
                            : "would skip (exists) " + target;
  if (const std::optional<std::string> refusal = folders.writeRefusal(file))
    return "would fail (" + *refusal + ") " + target;
  return "would write " + target;
}

// The export of the planned inputs. They overlap: worker threads decode the
// next sources while this thread, which owns the GL context, generates one
// file, and they encode and write the finished maps.
class BatchExport {
 public:
  BatchExport(const Options& options, const RunSettings& settings, const InputPlan& plan,
              OutputFolders& folders, fy::FolderIndex& entries, ContextFactory& factory,
              BatchReport& report)
      : options_(options),
        settings_(settings),
        plan_(plan),
        folders_(folders),
        entries_(entries),
        report_(report),
        aoFolderWritten_(writesIntoAoFolder(options, settings)),
        decodes_(options, plan, entries, settings.gameFolder, aoFolderWritten_),
        generator_(factory),
        writes_(report, entries, WritesInFlight(settings.maps.size())) {}

  void run() {
    size_t next = 0;
    for (size_t i = 0; i < plan_.inputs().size(); ++i) {
      failUnlistedBefore(i);
      if (plan_.repeatsAnEarlierInput(i)) continue;
      inputGuarded(plan_.inputs()[i], [&] {
        if (const std::optional<std::string> skipped = plan_.skipLine(i)) {
          report_.say(*skipped);
          return;
        }
        const size_t exportIndex = next++;
        decodes_.start(pool_, exportIndex);
        exportFile(inputName(plan_.inputs()[i]), decodes_.take(exportIndex));
      });
      writes_.finishReady();
    }
    failUnlistedBefore(plan_.inputs().size());
    writes_.finishAll();
    report_.done(options_.dryRun);
  }

 private:
  // The input folders that failed to list, each in its place among the
  // inputs' lines.
  void failUnlistedBefore(size_t input) {
    const std::vector<UnlistedFolder>& unlisted = plan_.unlisted();
    for (; unlistedDone_ < unlisted.size() && unlisted[unlistedDone_].before <= input;
         ++unlistedDone_)
      report_.fail(unlisted[unlistedDone_].folder.native(), unlisted[unlistedDone_].reason);
  }

  // Whatever fails in an input's turn is that input's failure, named by
  // the last part of its path when memory is out even for its name.
  template <typename Turn>
  void inputGuarded(const fs::path& input, Turn turn) {
    try {
      turn();
    } catch (const ContextError&) {
      writes_.finishAll();
      throw;
    } catch (const std::exception& e) {
      try {
        report_.fail(inputName(input), e.what());
      } catch (const std::exception&) {
        const std::string_view path = input.native();
        report_.fail(path.substr(path.rfind('/') + 1), e.what());
      }
    }
  }

  void exportFile(const std::string& name, Decoded decoded) {
    for (const std::string& w : decoded.warnings) report_.say("note: " + name + ": " + w);
    if (decoded.error) std::rethrow_exception(decoded.error);
    fw::Image image = std::move(*decoded.image);

    // A baked AO in a folder this batch writes is read after the earlier
    // files are written, as one file after another would read it.
    if (aoFolderWritten_) writes_.finishAll();
    std::shared_ptr<const fw::Image> bakedAo = takeBakedAo(decoded, findBakedAoFile(name));

    ExportPlan plan = planExport(exportRequest(options_, settings_, name, image, bakedAo.get()),
                                 &settings_.gameData, entries_);
    report_.planIssues(plan, name);
    folders_.dropRefusedTargets(plan, name, plan_.sourceFiles(), report_);

    if (options_.dryRun) {
      for (const PlannedFile& file : plan.files)
        report_.say(dryRunLine(file, options_.overwrite, folders_));
      return;
    }
    const bool maskAlpha = settings_.generation.useMaskAlpha;
    const std::vector<std::string> warnings =
        generator_.generate(std::move(image), settings_.generation.params,
                            wantedNodes(plan, settings_.style, maskAlpha, bakedAo != nullptr));
    for (const std::string& w : warnings) report_.say("note: " + name + ": " + w);
    folders_.createFoldersFor(plan, report_);
    writes_.push(pool_, std::move(plan), generator_.outputs(std::move(bakedAo), maskAlpha),
                 options_.overwrite, name, generator_.sourceTexels());
  }

  std::optional<fs::path> findBakedAoFile(const std::string& name) {
    std::optional<fs::path> found = bakedAoPath(options_, name, entries_);
    if (!found && options_.aoDir && settings_.wants(kExportAo))
      report_.say("note: " + name + ": no baked AO for it in " + fw::toUtf8(*options_.aoDir) +
                  "; the generated AO is used");
    return found;
  }

  const Options& options_;
  const RunSettings& settings_;
  const InputPlan& plan_;
  OutputFolders& folders_;
  fy::FolderIndex& entries_;
  BatchReport& report_;
  // The baked-AO folder is one this batch writes into.
  const bool aoFolderWritten_;
  // The input folders that failed to list whose lines are out.
  size_t unlistedDone_ = 0;
  DecodeAhead decodes_;
  MapGenerator generator_;
  WriteQueue writes_;
  // Last, so its threads stop before the state they read goes.
  TaskPool pool_{batchWorkerCount()};
};

}  // namespace

RunSummary runBatch(const Options& options, ContextFactory& factory, std::istream& in,
                    std::ostream& out, const RunFlags& flags) {
  fy::FolderIndex entries;
  return runBatch(options, factory, in, out, flags, entries);
}

RunSummary runBatch(const Options& options, ContextFactory& factory, std::istream& in,
                    std::ostream& out, const RunFlags& flags, fy::FolderIndex& entries) {
  BatchReport report(out, flags.err != nullptr ? *flags.err : out);
  const std::optional<RunSettings> settings =
      decideRunSettings(options, flags.gameFromSettings, report);
  if (!settings) return report.take();
  const InputPlan plan(options, *settings, entries);
  noteLeftOutEntries(plan, report);
  if (plan.empty()) {
    report.usage("no texture files (PNG, TGA, JPG, RAW) found in the inputs");
    return report.take();
  }
  OutputFolders folders(options, *settings);
  if (!confirm(options, *settings, plan, folders.writesIntoArt(), entries, in,
               flags.stdinIsTerminal, report))
    return report.take();
  BatchExport(options, *settings, plan, folders, entries, factory, report).run();
  return report.take();
}

}  // namespace fwrun
