// The export actions: what Save would write (the live plan and its
// signature), Save itself with its overwrite question, the writing and its
// result lines, and the user's own AO image for a source.

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

#include "app/app.h"
#include "core/image_files.h"
#include "game/export_writer.h"
#include "game/folder_index.h"
#include "game/path_checks.h"
#include "game/texture_list.h"

namespace {

namespace fs = std::filesystem;

AppMessage resultLine(uint8_t kind, std::string text, fs::path path = {}) {
  return AppMessage{kind, std::move(text), std::move(path)};
}

AppMessage describeResult(const ExportResult& result) {
  const std::string path = fw::toUtf8(result.path);
  switch (result.status) {
    case ExportStatus::Written:
      return resultLine(kMessageNotice, "Written: " + path, result.path);
    case ExportStatus::Skipped:
      return resultLine(kMessageError, "Skipped (already exists): " + path);
    case ExportStatus::Failed:
      break;
  }
  return resultLine(kMessageError, "Failed: " + path + ": " + result.message);
}

std::string folderNotCreated(const fs::path& folder, const std::error_code& error) {
  return "the folder " + fw::toUtf8(folder) + " could not be created: " + error.message();
}

// Why each planned file is not handed to the writer, by its place in the
// plan; empty for a file that is written.
using Refusals = std::vector<std::string>;

ExportPlan withoutRefused(const ExportPlan& plan, const Refusals& refusals) {
  ExportPlan writable = plan;
  writable.files.clear();
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (refusals[i].empty()) writable.files.push_back(plan.files[i]);
  }
  return writable;
}

// Creates, with its missing parents, each folder that a file to be written
// goes into and that is not there, as the command-line program does once a
// map is about to go in: the default extras folder, and a chosen folder
// removed since it was chosen. When one cannot be made, its files fail with
// the system's reason and the others are still written.
void createMissingFolders(const ExportPlan& plan, Refusals& refusals) {
  std::map<fs::path, std::error_code> made;  // folder to the error of making it
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (!refusals[i].empty()) continue;
    const fs::path folder = plan.files[i].path.parent_path();
    const auto [tried, first] = made.try_emplace(folder);
    if (first && !fs::is_directory(folder, tried->second)) {
      fs::create_directories(folder, tried->second);
    }
    if (tried->second) refusals[i] = folderNotCreated(folder, tried->second);
  }
}

// The results of the whole plan in its order: the writer's for the files it
// was given, a failure with its reason for each refused one.
std::vector<ExportResult> planResults(const ExportPlan& plan, const Refusals& refusals,
                                      const std::vector<ExportResult>& written) {
  std::vector<ExportResult> results;
  auto next = written.begin();
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (refusals[i].empty()) {
      if (next != written.end()) results.push_back(*next++);
    } else {
      const PlannedFile& file = plan.files[i];
      results.push_back(ExportResult{file.kind, file.path, ExportStatus::Failed, refusals[i]});
    }
  }
  return results;
}

// Creates the Art folder of the game or of the Work folder when planned
// files go into it and it does not exist yet: the panel shows it as the
// destination, so Save writes the whole plan, as it does into every other
// folder it makes. Only the Art folder itself is made, never its parent. A
// folder that cannot be made throws before anything is written.
void createMissingArtFolders(const ExportPlan& plan, const std::vector<fs::path>& artFolders) {
  for (const PlannedFile& file : plan.files) {
    const fs::path folder = file.path.parent_path();
    const bool isArt = std::any_of(artFolders.begin(), artFolders.end(), [&](const fs::path& art) {
      return !art.empty() && fy::samePath(folder, art);
    });
    std::error_code error;
    if (!isArt || fs::is_directory(folder, error)) continue;
    if (!fs::create_directory(folder, error) && error) {
      throw std::runtime_error(folderNotCreated(folder, error));
    }
  }
}

const fw::Image* outputOrNull(const fw::Pipeline& pipeline, fw::PipelineNode node) {
  return pipeline.hasOutput(node) ? &pipeline.output(node) : nullptr;
}

}  // namespace

std::string App::exportSourceName() {
  if (!textureFilePath.empty()) return fw::toUtf8(textureFilePath.filename());
  if (gameTextureName.empty()) return {};
  const std::size_t cut = gameTextureName.find_last_of("/\\");
  return cut == std::string::npos ? gameTextureName : gameTextureName.substr(cut + 1);
}

std::string App::listFolderKey() {
  const int source = settings.textureSource;
  const fs::path folder = source == fy::kWorkArtSource
                              ? workArtPath
                              : fy::textureSourceFolder(source, gameArtPath, settings.workFolder,
                                                        settings.textureFolder);
  return std::to_string(source) + "|" + fw::toUtf8(folder);
}

fs::path App::workArtFolder() {
  if (settings.workFolder.empty()) return {};
  return workArtPath.empty() ? settings.workFolder / "Art" : workArtPath;
}

fs::path App::extrasFolder() {
  const fs::path& chosen = settings.exportSettings.extrasFolder;
  return chosen.empty() ? services.programFolder / "Brindlemoor exports" : chosen;
}

fs::path App::exportFolder() {
  const fs::path overrideFolder =
      exportOverrideKey == listFolderKey() ? exportFolderOverride : fs::path();
  const int source = settings.textureSource;
  const bool style = editedParams.hexrallyStyle;
  if (source == fy::kWorkArtSource) {
    if (!overrideFolder.empty()) return overrideFolder;
    return style ? workArtPath : fs::path();
  }
  return fy::exportFolderForSource(source, gameArtPath, settings.workFolder, settings.textureFolder,
                                   overrideFolder, style);
}

ExportRequest App::makeExportRequest() {
  const ExportSettings& options = settings.exportSettings;
  ExportRequest request;
  request.stem = exportSourceName();
  request.width = sourceWidth;
  request.height = sourceHeight;
  request.hexrallyStyle = editedParams.hexrallyStyle;
  if (!gameArtPath.empty()) request.clashFolders.push_back(gameArtPath);
  const fs::path workArt = workArtFolder();
  if (!workArt.empty()) request.clashFolders.push_back(workArt);
  if (const fw::Image* baked = bakedAoForCurrent()) {
    request.bakedAoSize = ExportSize{baked->width, baked->height};
  }
  request.format = options.format;
  request.folder = exportFolder();
  request.patterns = options.patterns;
  request.sizeLimit = 2048;
  if (request.hexrallyStyle) {
    request.normal = true;
    request.ao = options.ao;
    request.specular = options.extras;
    request.displacement = options.extras;
    request.extrasFolder = extrasFolder();
  } else {
    request.normal = options.normalFree;
    request.ao = options.aoFree;
    request.specular = options.specularFree;
    request.displacement = options.displacementFree;
  }
  return request;
}

void App::refreshExportPlan(bool force) {
  const ExportRequest request = makeExportRequest();
  // The refusals depend on the inputs open, so a new mask plans anew too.
  const std::string signature =
      fyapp::exportPlanSignature(request, sourceGeneration, gameData.has_value()) + "|mask " +
      (pipeline.mask() ? fw::toUtf8(maskFilePath) : std::string());
  if (!force && !planDirty && signature == planSignature) return;
  // The result lines tell of an export of the plan before: once the plan
  // changes they no longer hold.
  if (signature != planSignature) exportResults.clear();
  planDirty = false;
  planSignature = signature;
  planError.clear();
  exportPlan = ExportPlan{};
  planRefusals.clear();
  if (request.stem.empty()) return;
  // One listing of each folder serves the whole plan.
  fy::FolderIndex folders;
  try {
    exportPlan = planExport(request, gameData ? &*gameData : nullptr, folders);
  } catch (const std::exception& e) {
    planError = std::string("Could not plan the export: ") + e.what();
  } catch (...) {
    planError = "Could not plan the export.";
  }
  for (const PlannedFile& file : exportPlan.files)
    planRefusals.push_back(refusedTarget(file.path, folders));
}

void App::requestExportSave() {
  if (editedParams != pipeline.params()) pipeline.setParams(editedParams);
  if (!regenerate()) {
    exportResults.push_back(resultLine(
        kMessageError, "Not saved: the maps could not be regenerated for the current settings."));
    return;
  }
  refreshExportPlan(true);
  if (!planError.empty()) {
    exportResults.push_back(resultLine(kMessageError, planError));
    return;
  }
  if (exportPlan.files.empty()) {
    exportResults.push_back(resultLine(
        kMessageError, "Nothing to save: no map is selected, or its folder is not chosen."));
    return;
  }
  confirmPlan = exportPlan;
  confirmSignature = planSignature;
  existingFiles.clear();
  for (std::size_t i = 0; i < confirmPlan.files.size(); ++i) {
    const PlannedFile& file = confirmPlan.files[i];
    if (!planRefusals[i].empty()) continue;  // never replaced, so not asked about
    for (const ExportIssue& issue : file.issues) {
      if (issue.code == ExportIssueCode::TargetExists) {
        existingFiles.push_back(fw::toUtf8(file.path) +
                                (file.targetEmpty ? " (an empty file: no map)" : ""));
        break;
      }
    }
  }
  if (existingFiles.empty()) {
    doExportSave(false);
  } else {
    openOverwritePopup = true;
  }
}

void App::doExportSave(bool overwrite) {
  exportResults.clear();
  refreshExportPlan(false);
  if (planSignature != confirmSignature) {
    exportResults.push_back(resultLine(kMessageError, "The export changed; press Save again."));
    return;
  }
  const ExportPlan plan = confirmPlan;
  fy::FolderIndex folders;
  try {
    Refusals refusals;
    for (const PlannedFile& file : plan.files)
      refusals.push_back(refusedTarget(file.path, folders));
    createMissingArtFolders(withoutRefused(plan, refusals), {gameArtPath, workArtFolder()});
    createMissingFolders(plan, refusals);
    ExportMaps maps;
    maps.normal = outputOrNull(pipeline, fw::PipelineNode::Normal);
    maps.specularMask = outputOrNull(pipeline, fw::PipelineNode::SpecularMask);
    maps.specular = outputOrNull(pipeline, fw::PipelineNode::Specular);
    maps.ao = outputOrNull(pipeline, fw::PipelineNode::Ao);
    maps.displacement = outputOrNull(pipeline, fw::PipelineNode::Displacement);
    maps.bakedAo = bakedAoForCurrent();
    maps.maskAlpha = useMaskAlpha;

    const fs::path workArt = workArtFolder();
    bool intoGameArt = false;
    bool intoWorkArt = false;
    const std::vector<ExportResult> written =
        writeExport(withoutRefused(plan, refusals), maps, overwrite, folders);
    for (const ExportResult& result : planResults(plan, refusals, written)) {
      exportResults.push_back(describeResult(result));
      if (result.status != ExportStatus::Written) continue;
      const fs::path parent = result.path.parent_path();
      if (!gameArtPath.empty() && fy::samePath(parent, gameArtPath)) intoGameArt = true;
      if (!workArt.empty() && fy::samePath(parent, workArt)) intoWorkArt = true;
    }
    if ((intoGameArt && gameData) || intoWorkArt) {
      deferWithMessage("Reloading...", [this] { reload(false); });
    }
  } catch (const std::exception& e) {
    exportResults.push_back(resultLine(kMessageError, std::string("Export failed: ") + e.what()));
  } catch (...) {
    exportResults.push_back(resultLine(kMessageError, "Export failed."));
  }
  if (settings.textureSource != fy::kGameArtSource) {
    rebuildTextureList();
    textureSelection = -1;
  }
  planDirty = true;
}

std::string App::bakedAoKey() const {
  if (!textureFilePath.empty()) return "file|" + fw::toUtf8(textureFilePath.lexically_normal());
  if (!gameTextureName.empty()) return "game|" + fy::toUpper(gameTextureName);
  return "name|" + sourceName;
}

std::string App::refusedTarget(const fs::path& target, fy::FolderIndex& folders) const {
  // The inputs are told apart from the target by what they are on disk: a
  // second path to the source is still the source, and a folder that only
  // differs in letter case is another folder.
  const auto isInput = [&](const fs::path& input) {
    if (input.empty()) return false;
    fy::FileIdentitySet inputs(&folders);
    inputs.add(input);
    return inputs.holdsTarget(target);
  };
  const auto ownAo = bakedAo.find(bakedAoKey());
  std::string input;
  if (isInput(sourceFilePath)) {
    input = "the open source image";
  } else if (pipeline.mask() && isInput(maskFilePath)) {
    input = "the open UV mask";
  } else if (ownAo != bakedAo.end() && isInput(ownAo->second.file)) {
    input = "your own AO file";
  }
  if (input.empty()) return {};
  return fw::toUtf8(target) + " is " + input + " and is never written over";
}

const fw::Image* App::bakedAoForCurrent() const {
  const auto found = bakedAo.find(bakedAoKey());
  return found == bakedAo.end() ? nullptr : &found->second.image;
}

void App::chooseBakedAo() {
  if (sourceName.empty()) {
    pushError("Open a source texture first.");
    return;
  }
  const fq::DialogResult file = askDialog(fq::chooseImageFile, "Use my own AO file");
  if (!file) return;
  try {
    BakedAo chosen{fw::loadImage(*file), fw::toUtf8(file->filename()), *file};
    bakedAo[bakedAoKey()] = std::move(chosen);
    previewTexturesDirty = true;
    planDirty = true;
  } catch (const std::exception& e) {
    pushError("Could not load the AO file " + fw::toUtf8(*file) + ": " + e.what() +
              "\nThe generated AO is kept.");
  }
}

namespace fyapp {

std::string exportPlanSignature(const ExportRequest& request, int sourceGeneration,
                                bool gameMounted) {
  std::string clashes;
  for (const fs::path& folder : request.clashFolders) clashes += fw::toUtf8(folder) + ";";
  const auto digit = [](bool on) { return on ? std::string("1") : std::string("0"); };
  std::vector<std::string> parts = {
      digit(request.hexrallyStyle),
      std::to_string(sourceGeneration),
      clashes,
      request.stem,
      std::to_string(request.width) + "x" + std::to_string(request.height),
      digit(request.normal) + digit(request.ao) + digit(request.specular) +
          digit(request.displacement),
      fw::toUtf8(request.folder),
      fw::toUtf8(request.extrasFolder),
      std::to_string(request.format),
      request.patterns.normal,
      request.patterns.ao,
      request.patterns.specular,
      request.patterns.displacement,
      gameMounted ? "game" : "nogame",
      request.bakedAoSize ? std::to_string(request.bakedAoSize->width) + "x" +
                                std::to_string(request.bakedAoSize->height)
                          : std::string(),
  };
  // Each part carries its length, so that no "|" inside a folder or pattern
  // can make two different requests read alike.
  std::string signature;
  for (const std::string& part : parts) {
    signature += std::to_string(part.size()) + ":" + part + "|";
  }
  return signature;
}

}  // namespace fyapp
