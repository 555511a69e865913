#include "cli/runner.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/inputs.h"
#include "cli/overrides.h"
#include "cli/task_pool.h"
#include "core/image_files.h"
#include "core/parent_folder.h"
#include "core/preset.h"
#include "core/stop_signals.h"
#include "core/utf8_text.h"
#include "game/export_plan.h"
#include "game/export_writer.h"
#include "game/game_data.h"
#include "game/game_folder.h"
#include "game/path_checks.h"
#include "game/source_image.h"

namespace fwrun {

namespace fs = std::filesystem;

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

std::unique_ptr<fw::Pipeline> createPipeline(fw::GLContext& context) {
  return std::make_unique<fw::Pipeline>(context);
}

namespace {

std::string utf8(const fs::path& path) {
  return fw::toUtf8(path);
}
std::string fileName(const fs::path& path) {
  return inputName(path);
}

bool contains(const std::vector<ExportMapKind>& maps, ExportMapKind kind) {
  for (ExportMapKind k : maps)
    if (k == kind) return true;
  return false;
}

// What the game calls the format that wins a stem group.
std::string loadedKind(const fs::path& winner) {
  const std::string ext = toLowerAscii(utf8(winner.extension()));
  if (ext == ".png") return "PNG";
  if (ext == ".tga") return "TGA";
  if (ext == ".raw") return "RAW";
  return "JPG";
}

bool isExistingFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A folder as the batch's files name it: lexically normal, no trailing
// separator, its letter case kept (two folders may differ in case alone).
std::string exactFolderKey(const fs::path& folder) {
  std::string key = utf8(folder.lexically_normal());
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// An input that is the map another input writes.
struct MapOfInput {
  size_t input = 0;
  ExportMapKind kind = kExportNormal;
};

// Each folder listed once: the entry a writer would replace for a target,
// looked up among the folder's names without regard to ASCII case.
class FolderEntries {
 public:
  fs::path replacedEntry(const fs::path& target) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return target;
    const fs::path folder = fw::parentFolder(target);
    auto [it, added] = folders_.try_emplace(folder);
    if (added) list(folder, it->second);
    const auto found = it->second.find(toLowerAscii(utf8(target.filename())));
    return found == it->second.end() ? fs::path() : folder / found->second;
  }

 private:
  static void list(const fs::path& folder, std::map<std::string, fs::path>& names) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      names.emplace(toLowerAscii(utf8(it->path().filename())), it->path().filename());
  }

  std::map<fs::path, std::map<std::string, fs::path>> folders_;
};

// One call of runBatch: the settings decided before the first file and the
// state that spans the files.
class Batch {
 public:
  Batch(const Options& options, ContextFactory& factory, std::istream& in, std::ostream& out,
        const RunFlags& flags)
      : options_(options),
        factory_(factory),
        in_(in),
        flags_(flags),
        output_{summary_, out, flags.err != nullptr ? *flags.err : out} {}

  RunSummary run() {
    if (prepare()) exportAll();
    return std::move(summary_);
  }

 private:
  // Steps before the first file; false after a usage failure.
  bool prepare() {
    return decideSettings() && decideGame() && decideOutput() && decideInputs() && confirm() &&
           createFolders();
  }

  bool usage(const std::string& message) {
    failUsage(summary_, output_, message);
    return false;
  }

  bool decideSettings() {
    std::vector<std::string> notes;
    std::optional<GenerationSettings> preset;
    if (options_.preset) {
      try {
        fw::Preset loaded = fw::loadPresetFile(*options_.preset);
        preset = GenerationSettings{loaded.params, loaded.useMaskAlpha};
        for (const std::string& w : loaded.warnings) notes.push_back("preset: " + w);
      } catch (const std::exception& e) {
        return usage(e.what());
      }
    }
    settings_ = applyOverrides(options_, preset, notes);
    for (const std::string& note : notes) output_.line("note: " + note);
    style_ = settings_.params.hexrallyStyle;
    if (const auto error = checkOptionCombination(options_, style_)) return usage(*error);
    return true;
  }

  bool decideGame() {
    fs::path game = options_.game.value_or(fs::path());
    if (!game.empty() && !mountGame(game)) return false;
    gameFolder_ = game;
    if (!game.empty()) {
      // The game's folders may be spelled in any case.
      artFolder_ = fy::findChildNoCase(game, "Art");
      if (artFolder_.empty()) artFolder_ = game / "Art";
    }
    return true;
  }

  // Mounts the game folder into gameData_. A folder that is missing or holds
  // no POD is a usage failure, unless it came from the settings file and
  // --out is given: then the batch goes on without a game and game is
  // cleared.
  bool mountGame(fs::path& game) {
    std::string failure;
    std::string note;
    if (!isExistingFolder(game)) {
      failure = "the game folder does not exist: " + utf8(game);
      note = "does not exist (" + utf8(game) + ")";
    } else {
      try {
        gameData_ = fy::mountGameFolder(game);
        return true;
      } catch (const std::exception& e) {
        failure = e.what();
        note = "cannot be used: " + failure;
      }
    }
    if (!flags_.gameFromSettings || !options_.out) return usage(failure);
    output_.line("note: the game folder from Brindlemoor_settings.json " + note +
                 "; continuing without a game");
    game.clear();
    return true;
  }

  bool decideOutput() {
    if (const auto problem = outputFolderProblem(options_)) return usage(*problem);
    if (options_.out)
      outFolder_ = *options_.out;
    else if (style_ && !artFolder_.empty())
      outFolder_ = artFolder_;
    else if (style_)
      return usage(
          "--out is required when no game folder is known (give --game, or set gameDir in "
          "Brindlemoor_settings.json)");
    else
      return usage("--out is required with --no-hexrally");
    maps_ = options_.maps;
    if (maps_.empty()) {
      maps_.push_back(kExportNormal);
      if (options_.ao || options_.aoDir) maps_.push_back(kExportAo);
    }
    return true;
  }

  // An input folder that cannot be listed is a failure of the batch, not a
  // folder without textures.
  bool decideInputs() {
    inputs_ = collectInputs(options_, &unlisted_);
    if (inputs_.empty() && unlisted_.empty())
      return usage("no texture files (PNG, TGA, JPG, RAW) found in the inputs");
    findMapsOfTheBatch();
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (mapOf_[i]) continue;
      sourceFiles_.add(inputs_[i]);
      if (const std::optional<fs::path> ao = bakedAoPath(fileName(inputs_[i])))
        sourceFiles_.add(*ao);
    }
    return true;
  }

  // An input that is the file another input's map is written to (a map of
  // an earlier run of this batch) is no source: exporting it would make a
  // map of a map. Files are known by what they are on disk.
  void findMapsOfTheBatch() {
    std::multimap<fy::FileIdentity, size_t> inputsByIdentity;
    for (size_t i = 0; i < inputs_.size(); ++i)
      for (const fy::FileIdentity& identity : fy::fileIdentities(inputs_[i]))
        inputsByIdentity.emplace(identity, i);
    mapOf_.assign(inputs_.size(), std::nullopt);
    FolderEntries entries;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const fw::Image none;
      for (const PlannedPath& target :
           plannedPaths(exportRequest(fileName(inputs_[i]), none, nullptr))) {
        const fs::path entry = entries.replacedEntry(target.path);
        if (entry.empty()) continue;
        for (const fy::FileIdentity& identity : fy::fileIdentities(entry)) {
          const auto [first, last] = inputsByIdentity.equal_range(identity);
          for (auto it = first; it != last; ++it)
            if (it->second != i && !mapOf_[it->second])
              mapOf_[it->second] = MapOfInput{i, target.kind};
        }
      }
    }
  }

  // Nothing is asked when no file was collected (every input folder failed
  // to list): nothing will be written.
  bool confirm() {
    writesIntoArt_ = !artFolder_.empty() && sameFolder(outFolder_, artFolder_);
    if (!writesIntoArt_ || options_.dryRun || options_.yes || inputs_.empty()) return true;
    size_t mapsThere = 0;
    for (ExportMapKind kind : maps_)
      if (!style_ || kind == kExportNormal || kind == kExportAo) ++mapsThere;
    const size_t count = sourceCount() * mapsThere;
    std::string answer;
    if (flags_.stdinIsTerminal) {
      output_.out << "Write up to " << count << " file" << (count == 1 ? "" : "s") << " into "
                  << fw::escapeControlBytes(utf8(outFolder_)) << "? [y/N] " << std::flush;
      if (!std::getline(in_, answer)) answer.clear();
      answer = toLowerAscii(answer);
    }
    if (answer == "y" || answer == "yes") return true;
    summary_.usageError = true;
    output_.error(flags_.stdinIsTerminal
                      ? "refused: writing into the game's Art folder needs confirmation (answer "
                        "y, or pass --yes)"
                      : "refused: writing into the game's Art folder needs --yes when stdin is "
                        "not a terminal");
    return false;
  }

  size_t sourceCount() const {
    return static_cast<size_t>(std::count(mapOf_.begin(), mapOf_.end(), std::nullopt));
  }

  // The output folder with its parents, and the extras folder. The game's
  // Art folder is made alone, never its parents, and only once a map is
  // about to be written into it (createArtFolderFor). A folder that cannot
  // be made fails each file planned into it, with the system's reason.
  bool createFolders() {
    if (options_.dryRun || inputs_.empty()) return true;
    if (!writesIntoArt_) createFolder(outFolder_, true);
    if (style_ && options_.extras &&
        (contains(maps_, kExportSpecular) || contains(maps_, kExportDisplacement)))
      createFolder(*options_.extras, true);
    return true;
  }

  void createFolder(const fs::path& folder, bool withParents) {
    std::error_code ec;
    if (withParents)
      fs::create_directories(folder, ec);
    else
      fs::create_directory(folder, ec);
    if (ec)
      uncreatedFolders_.emplace(
          exactFolderKey(folder),
          "the folder " + utf8(folder) + " could not be created: " + ec.message());
  }

  // Makes the game's missing Art folder when a file of the plan is about to
  // be written into it.
  void createArtFolderFor(const ExportPlan& plan) {
    if (!writesIntoArt_ || artFolderTried_) return;
    const std::string art = exactFolderKey(outFolder_);
    for (const PlannedFile& file : plan.files) {
      if (exactFolderKey(file.path.parent_path()) != art) continue;
      artFolderTried_ = true;
      if (!isExistingFolder(outFolder_)) createFolder(outFolder_, false);
      return;
    }
  }

  // The exported inputs overlap: worker threads decode the next sources
  // while this thread, which owns the GL context, generates one file, and
  // they encode and write the finished maps. Lines that come after a write
  // still in progress wait in its entry, so the output keeps input order.
  void exportAll() {
    // The input that wins each stem group: the first one, unless a later one
    // is what the game loads first.
    std::map<std::string, size_t> winners;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (mapOf_[i]) continue;
      auto [it, added] = winners.emplace(stemGroupKey(inputs_[i]), i);
      if (!added && gameLoadPriority(inputs_[i]) < gameLoadPriority(inputs_[it->second]))
        it->second = i;
    }
    aoDirWritten_ = options_.aoDir && !options_.dryRun &&
                    (sameFolder(*options_.aoDir, outFolder_) ||
                     (options_.extras && sameFolder(*options_.aoDir, *options_.extras)));
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (!mapOf_[i] && winners.at(stemGroupKey(inputs_[i])) == i) exported_.push_back(i);
    for (const UnlistedFolder& folder : unlisted_) {
      ++summary_.failed;
      output_.line("FAILED " + utf8(folder.folder) + ": " + folder.reason);
    }
    size_t next = 0;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (const std::optional<MapOfInput> map = mapOf_[i]) {
        say("not a source: " + fileName(inputs_[i]) + " is the " + mapKindName(map->kind) +
            " this batch writes for " + fileName(inputs_[map->input]));
        continue;
      }
      const size_t winner = winners.at(stemGroupKey(inputs_[i]));
      if (winner == i) {
        decodeAhead(next);
        exportGuarded(inputs_[i], next++);
        finishReadyWrites();
        continue;
      }
      say("superseded: " + fileName(inputs_[i]) + " by " + fileName(inputs_[winner]) +
          " (the game loads the " + loadedKind(inputs_[winner]) + ")");
    }
    finishAllWrites();
    output_.line(std::string(options_.dryRun ? "dry run: nothing written; " : "done: ") +
                 std::to_string(summary_.written) + " written, " +
                 std::to_string(summary_.skipped) + " skipped, " + std::to_string(summary_.failed) +
                 " failed");
  }

  // A line of the batch, after every line of the writes still in progress.
  void say(const std::string& text) {
    if (writes_.empty())
      output_.line(text);
    else
      writes_.back().linesAfter.push_back(text);
  }

  void exportGuarded(const fs::path& input, size_t exportIndex) {
    const std::string name = fileName(input);
    try {
      exportFile(name, takeDecoded(exportIndex));
    } catch (const ContextError&) {
      finishAllWrites();
      throw;
    } catch (const std::exception& e) {
      ++summary_.failed;
      say("FAILED " + name + ": " + e.what());
    }
  }

  // What a worker reads for one input ahead of its turn: the source and,
  // unless this batch writes into the baked-AO folder, the baked AO.
  struct Decoded {
    std::vector<std::string> warnings;
    std::optional<fw::Image> image;
    std::exception_ptr error;
    bool bakedAoRead = false;
    std::optional<fs::path> bakedAoFile;
    std::shared_ptr<const fw::Image> bakedAo;
    std::exception_ptr bakedAoError;
  };

  // Sources decoded ahead of the GL thread; more only holds more images.
  static constexpr size_t kDecodedAhead = 2;

  void decodeAhead(size_t exportIndex) {
    const size_t end = std::min(exported_.size(), exportIndex + 1 + kDecodedAhead);
    while (decodes_.size() < end) {
      const fs::path input = inputs_[exported_[decodes_.size()]];
      decodes_.push_back(pool_.submit([this, input] { return decode(input); }));
    }
  }

  Decoded takeDecoded(size_t exportIndex) {
    Decoded decoded = decodes_[exportIndex].get();
    decodes_[exportIndex] = {};
    return decoded;
  }

  Decoded decode(const fs::path& input) const {
    Decoded decoded;
    try {
      decoded.image = fy::loadSourceImage(input, gameFolder_, decoded.warnings);
    } catch (...) {
      decoded.error = std::current_exception();
      return decoded;
    }
    if (aoDirWritten_) return decoded;
    decoded.bakedAoRead = true;
    try {
      decoded.bakedAoFile = bakedAoPath(fileName(input));
      if (decoded.bakedAoFile)
        decoded.bakedAo = std::make_shared<const fw::Image>(fw::loadImage(*decoded.bakedAoFile));
    } catch (...) {
      decoded.bakedAoError = std::current_exception();
    }
    return decoded;
  }

  void exportFile(const std::string& name, Decoded decoded) {
    for (const std::string& w : decoded.warnings) say("note: " + name + ": " + w);
    if (decoded.error) std::rethrow_exception(decoded.error);
    fw::Image image = std::move(*decoded.image);

    // A baked AO in a folder this batch writes is read after the earlier
    // files are written, as one file after another would read it.
    if (aoDirWritten_) finishAllWrites();
    std::optional<fs::path> bakedAoFile = findBakedAoFile(name);
    std::shared_ptr<const fw::Image> bakedAo;
    if (bakedAoFile && decoded.bakedAoRead && decoded.bakedAoFile == bakedAoFile) {
      if (decoded.bakedAoError) std::rethrow_exception(decoded.bakedAoError);
      bakedAo = std::move(decoded.bakedAo);
    } else if (bakedAoFile) {
      bakedAo = std::make_shared<const fw::Image>(fw::loadImage(*bakedAoFile));
    }

    ExportPlan plan = planExport(exportRequest(name, image, bakedAo.get()), &gameData_);
    for (const ExportIssue& issue : plan.issues) {
      // A map left out for its own file is asked for and not made.
      if (!issue.target.empty()) {
        ++summary_.failed;
        say("FAILED " + utf8(issue.target) + ": " + issue.message);
      } else {
        say("warning: " + name + ": " + issue.message);
      }
    }
    for (const PlannedFile& file : plan.files)
      for (const ExportIssue& issue : file.issues)
        say("warning: " + fileName(file.path) + ": " + issue.message);
    dropRefusedTargets(plan, name);

    if (options_.dryRun) {
      for (const PlannedFile& file : plan.files)
        say((targetExists(file) && !options_.overwrite ? "would skip (exists) " : "would write ") +
            utf8(file.path));
      return;
    }
    generate(std::move(image), name, wantedNodes(plan, bakedAo != nullptr));
    queueWrite(std::move(plan), std::move(bakedAo), name);
  }

  std::optional<fs::path> bakedAoPath(const std::string& name) const {
    if (options_.ao) return *options_.ao;
    if (!options_.aoDir) return std::nullopt;
    return findBakedAo(*options_.aoDir, fileStem(name));
  }

  std::optional<fs::path> findBakedAoFile(const std::string& name) {
    std::optional<fs::path> found = bakedAoPath(name);
    if (!found && options_.aoDir && contains(maps_, kExportAo))
      say("note: " + name + ": no baked AO for it in " + utf8(*options_.aoDir) +
          "; the generated AO is used");
    return found;
  }

  ExportRequest exportRequest(const std::string& name, const fw::Image& image,
                              const fw::Image* bakedAo) const {
    ExportRequest request;
    request.stem = name;
    request.width = image.width;
    request.height = image.height;
    request.hexrallyStyle = style_;
    request.normal = contains(maps_, kExportNormal);
    request.ao = contains(maps_, kExportAo);
    request.specular = contains(maps_, kExportSpecular);
    request.displacement = contains(maps_, kExportDisplacement);
    request.folder = outFolder_;
    if (options_.extras) request.extrasFolder = *options_.extras;
    if (!artFolder_.empty()) request.clashFolders.push_back(artFolder_);
    request.format = options_.formatGiven ? options_.format : kExportPng;
    request.patterns = options_.names;
    if (bakedAo) request.bakedAoSize = ExportSize{bakedAo->width, bakedAo->height};
    return request;
  }

  // Removes the planned files that must not be written: one in a folder that
  // could not be created, a source image of this batch when overwriting (a
  // free-style pattern can name one; without overwriting it is skipped as
  // any existing file), and a target that an earlier file of the batch
  // already planned. Each is a failure.
  void dropRefusedTargets(ExportPlan& plan, const std::string& name) {
    if (!options_.dryRun) createArtFolderFor(plan);
    std::vector<PlannedFile> kept;
    for (PlannedFile& file : plan.files) {
      const std::string target = utf8(file.path);
      const auto uncreated = uncreatedFolders_.find(exactFolderKey(file.path.parent_path()));
      if (uncreated != uncreatedFolders_.end()) {
        ++summary_.failed;
        say("FAILED " + target + ": " + uncreated->second);
        continue;
      }
      if (options_.overwrite && sourceFiles_.holdsTarget(file.path)) {
        ++summary_.failed;
        say("FAILED " + target + ": conflict: " + target +
            " is a source image of this batch and is never written over");
        continue;
      }
      const std::string key = toLowerAscii(utf8(file.path.lexically_normal()));
      auto [it, added] = plannedTargets_.emplace(key, name);
      if (!added) {
        ++summary_.failed;
        say("FAILED " + target + ": conflict: " + target + " already written by " + it->second);
        continue;
      }
      kept.push_back(std::move(file));
    }
    plan.files = std::move(kept);
  }

  static bool targetExists(const PlannedFile& file) {
    for (const ExportIssue& issue : file.issues)
      if (issue.code == ExportIssueCode::TargetExists) return true;
    return false;
  }

  void generate(fw::Image image, const std::string& name,
                const std::vector<fw::PipelineNode>& wanted) {
    if (!pipeline_) pipeline_ = createPipeline(factory_());
    try {
      pipeline_->setSource(std::move(image));
      pipeline_->setParams(settings_.params);
      pipeline_->setWanted(wanted);
      pipeline_->run();
    } catch (...) {
      // The next file builds a new pipeline over the same context.
      pipeline_.reset();
      throw;
    }
    for (const std::string& w : pipeline_->warnings()) say("note: " + name + ": " + w);
  }

  // The pipeline's maps that the planned files are made from.
  std::vector<fw::PipelineNode> wantedNodes(const ExportPlan& plan, bool bakedAo) const {
    std::vector<fw::PipelineNode> nodes;
    for (const PlannedFile& file : plan.files) {
      if (file.kind == kExportNormal) {
        nodes.push_back(fw::PipelineNode::Normal);
        if (style_ && settings_.useMaskAlpha) nodes.push_back(fw::PipelineNode::SpecularMask);
      } else if (file.kind == kExportAo) {
        if (!bakedAo) nodes.push_back(fw::PipelineNode::Ao);
      } else if (file.kind == kExportSpecular) {
        nodes.push_back(style_ ? fw::PipelineNode::SpecularMask : fw::PipelineNode::Specular);
      } else if (file.kind == kExportDisplacement) {
        nodes.push_back(fw::PipelineNode::Displacement);
      }
    }
    return nodes;
  }

  std::shared_ptr<const fw::Image> pipelineOutput(fw::PipelineNode node) const {
    return pipeline_->hasOutput(node) ? pipeline_->sharedOutput(static_cast<int32_t>(node))
                                      : nullptr;
  }

  // The images one file's writes read; they outlive the pipeline's next run.
  struct MapImages {
    std::shared_ptr<const fw::Image> normal, specularMask, specular, ao, displacement, bakedAo;
    bool maskAlpha = false;

    ExportMaps view() const {
      ExportMaps maps;
      maps.normal = normal.get();
      maps.specularMask = specularMask.get();
      maps.specular = specular.get();
      maps.ao = ao.get();
      maps.displacement = displacement.get();
      maps.bakedAo = bakedAo.get();
      maps.maskAlpha = maskAlpha;
      return maps;
    }
  };

  // One file's encoding and writing on a worker, and the lines that follow
  // it. The worker leaves its files to be put in place by this thread.
  struct PendingWrite {
    std::string name;
    std::future<std::vector<PreparedExport>> results;
    std::vector<std::string> linesAfter;
    int64_t texels = 0;  // of the file's maps
  };

  // Files whose maps wait for encoding; each holds its maps in memory.
  static constexpr size_t kWritesInFlight = 3;

  void queueWrite(ExportPlan plan, std::shared_ptr<const fw::Image> bakedAo,
                  const std::string& name) {
    MapImages maps;
    maps.normal = pipelineOutput(fw::PipelineNode::Normal);
    maps.specularMask = pipelineOutput(fw::PipelineNode::SpecularMask);
    maps.specular = pipelineOutput(fw::PipelineNode::Specular);
    maps.ao = pipelineOutput(fw::PipelineNode::Ao);
    maps.displacement = pipelineOutput(fw::PipelineNode::Displacement);
    maps.bakedAo = std::move(bakedAo);
    maps.maskAlpha = settings_.useMaskAlpha;
    if (writes_.size() >= kWritesInFlight) finishOldestWrite();
    const bool overwrite = options_.overwrite;
    const fw::Image& source = *pipeline_->source();
    const int64_t texels = int64_t{source.width} * source.height;
    writes_.push_back({name,
                       pool_.submit([plan = std::move(plan), maps = std::move(maps), overwrite] {
                         return prepareExport(plan, maps.view(), overwrite);
                       }),
                       {},
                       texels});
  }

  void finishOldestWrite() {
    PendingWrite& oldest = writes_.front();
    try {
      placeAll(oldest.results.get());
    } catch (const std::exception& e) {
      ++summary_.failed;
      output_.line("FAILED " + oldest.name + ": " + e.what());
    }
    for (const std::string& line : oldest.linesAfter) output_.line(line);
    const int64_t texels = oldest.texels;
    writes_.pop_front();
    // The file's large buffers are free now. After a change of size their
    // pages are handed back, which keeps a long batch of mixed sizes from
    // growing on freed but split memory; files of one size reuse them warm.
    if (texels != lastTexels_) malloc_trim(0);
    lastTexels_ = texels;
  }

  void finishReadyWrites() {
    while (!writes_.empty() &&
           writes_.front().results.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      finishOldestWrite();
  }

  void finishAllWrites() {
    while (!writes_.empty()) finishOldestWrite();
  }

  // Puts a file's maps in place one by one, each followed at once by its
  // line: a stop by a signal waits for both, so a log names every map on
  // disk.
  void placeAll(std::vector<PreparedExport> prepared) {
    for (PreparedExport& file : prepared) {
      const fw::StopDeferral placingAndReporting;
      report(placeExport(file));
    }
  }

  void report(const ExportResult& result) {
    const std::string target = utf8(result.path);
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
        ++summary_.failed;
        output_.line("FAILED " + target + ": " + result.message);
        break;
    }
  }

  const Options& options_;
  ContextFactory& factory_;
  std::istream& in_;
  RunFlags flags_;
  RunSummary summary_;
  RunOutput output_;

  GenerationSettings settings_;
  bool style_ = true;
  fs::path gameFolder_;
  fy::GameData gameData_;
  fs::path artFolder_;
  fs::path outFolder_;
  bool writesIntoArt_ = false;
  // The baked-AO folder is one this batch writes into.
  bool aoDirWritten_ = false;
  std::vector<ExportMapKind> maps_;
  std::vector<fs::path> inputs_;
  // Input folders that could not be listed.
  std::vector<UnlistedFolder> unlisted_;
  // Folder key to why the folder could not be created.
  std::map<std::string, std::string> uncreatedFolders_;
  bool artFolderTried_ = false;
  // The batch's sources and their own AO files, which it never writes over.
  fy::FileIdentitySet sourceFiles_;
  // For each input that is a map this batch writes, the input it is made of.
  std::vector<std::optional<MapOfInput>> mapOf_;
  // Target key to the file name of the input that planned it first.
  std::map<std::string, std::string> plannedTargets_;
  std::unique_ptr<fw::Pipeline> pipeline_;
  // Indices of the inputs that are exported, and their decodes in that order.
  std::vector<size_t> exported_;
  std::vector<std::future<Decoded>> decodes_;
  std::deque<PendingWrite> writes_;
  int64_t lastTexels_ = 0;  // of the last file whose writes finished
  // Last, so its threads stop before the state they read goes.
  TaskPool pool_{batchWorkerCount()};
};

}  // namespace

RunSummary runBatch(const Options& options, ContextFactory& factory, std::istream& in,
                    std::ostream& out, const RunFlags& flags) {
  return Batch(options, factory, in, out, flags).run();
}

}  // namespace fwrun
