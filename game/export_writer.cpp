#include "game/export_writer.h"

#include <stdexcept>
#include <system_error>

#include "core/failure_text.h"
#include "core/image_files.h"
#include "core/normal_packing.h"
#include "core/parent_folder.h"
#include "game/folder_index.h"

namespace {

namespace fs = std::filesystem;

// The first channels of an image as a new image of `channels` channels.
fw::Image leadingChannels(const fw::Image& image, int32_t channels) {
  fw::Image out = fw::Image::unfilled(image.width, image.height, channels);
  const size_t texels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  for (size_t i = 0; i < texels; ++i)
    for (int32_t c = 0; c < channels; ++c)
      out.pixels[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          image.pixels[i * static_cast<size_t>(image.channels) + static_cast<size_t>(c)];
  return out;
}

fw::Image normalImage(const ExportMaps& maps, bool hexrallyStyle) {
  const fw::Image& normal = requireMap(maps.normal, "normal");
  if (hexrallyStyle)
    return fw::packHexrallyNormal(
        normal, maps.maskAlpha ? &requireMap(maps.specularMask, "specular mask") : nullptr);
  if (normal.channels < 3) throw std::invalid_argument("normal map has fewer than 3 channels");
  return leadingChannels(normal, 3);
}

fw::Image aoImage(const ExportMaps& maps) {
  const fw::Image& ao =
      maps.bakedAo != nullptr ? requireMap(maps.bakedAo, "baked AO") : requireMap(maps.ao, "AO");
  return leadingChannels(ao, 1);
}

constexpr char kEmptyFileInTheWay[] =
    "an empty file of this name is in the way (left by an interrupted write?)";

// Overwriting off, an entry of the file's name is kept and the file is
// skipped as one that exists, unless the entry is an empty file: that is no
// map, so the map asked for is not there and the file fails.
void keepEntry(bool entryIsEmptyFile, ExportResult& result) {
  result.status = entryIsEmptyFile ? ExportStatus::Failed : ExportStatus::Skipped;
  result.message = entryIsEmptyFile ? kEmptyFileInTheWay : "";
}

// Where the file goes when overwriting: an existing entry whose name differs
// only in letter case is replaced under its own name instead of getting a
// second file beside it.
fs::path overwriteTarget(const fs::path& target, fy::FolderIndex& folders) {
  const fs::path existing = folders.replacedEntry(target);
  return existing.empty() ? target : existing;
}

// Every step of writing one file but putting it in place. A result that is
// final leaves the file empty.
void prepareOne(const PlannedFile& file, const ExportMaps& maps, bool hexrallyStyle, bool overwrite,
                fy::FolderIndex& folders, PreparedExport& prepared) {
  ExportResult& result = prepared.result;
  const fs::path folder = fw::parentFolder(file.path);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    result.message = "Folder does not exist: " + fw::toUtf8(folder);
    return;
  }
  if (!overwrite && checkExistingTarget(file, result, folders)) return;
  const std::string extension = lowerExtension(file.path);
  if (extension != ".png" && extension != ".tga") {
    result.message = "Unsupported extension: " + extension;
    return;
  }
  const fw::Image image = exportImage(file.kind, maps, hexrallyStyle);
  const fs::path target = overwrite ? overwriteTarget(file.path, folders) : file.path;
  result.path = target;
  // Without overwrite the file is put in place only if its name is still
  // free at that moment: one that appeared since the check is kept.
  const fw::WriteMode mode = overwrite ? fw::WriteMode::Replace : fw::WriteMode::KeepExisting;
  fw::PreparedFile written = extension == ".png" ? fw::preparePng(target, image, mode)
                                                 : fw::prepareTga(target, image, mode);
  if (written.empty()) {
    keepEntry(fy::isEmptyFile(target), result);
    return;
  }
  prepared.file = std::move(written);
}

// A failure of one file, whatever it is, becomes its result.
PreparedExport prepareGuarded(const PlannedFile& file, const ExportMaps& maps, bool hexrallyStyle,
                              bool overwrite, fy::FolderIndex& folders) {
  PreparedExport prepared{ExportResult{file.kind, file.path, ExportStatus::Failed, {}},
                          std::nullopt};
  try {
    prepareOne(file, maps, hexrallyStyle, overwrite, folders, prepared);
  } catch (const std::exception& e) {
    prepared.result.status = ExportStatus::Failed;
    prepared.result.message = e.what();
  }
  return prepared;
}

}  // namespace

const fw::Image& requireMap(const fw::Image* image, std::string_view what) {
  if (image == nullptr || image->pixels.empty())
    throw std::invalid_argument("export map not available: " + std::string(what));
  // A malformed image would be read past its end below.
  image->validate("export map " + std::string(what));
  return *image;
}

std::string lowerExtension(const fs::path& path) {
  return toLowerAscii(fw::toUtf8(path.extension()));
}

bool checkExistingTarget(const PlannedFile& file, ExportResult& result) {
  fy::FolderIndex folders;
  return checkExistingTarget(file, result, folders);
}

bool checkExistingTarget(const PlannedFile& file, ExportResult& result, fy::FolderIndex& folders) {
  std::string error;
  const fy::ExistenceCheck check = folders.exists(file.path, &error);
  if (!check.ok) {
    result.status = ExportStatus::Failed;
    result.message = "cannot check for an existing file: " + error;
    return true;
  }
  if (!check.found) return false;
  keepEntry(folders.emptyFileAt(file.path), result);
  return true;
}

bool emptyFileInTheWay(const ExportResult& result) {
  return result.status == ExportStatus::Failed && result.message == kEmptyFileInTheWay;
}

fw::Image exportImage(ExportMapKind kind, const ExportMaps& maps, bool hexrallyStyle) {
  switch (kind) {
    case kExportNormal:
      return normalImage(maps, hexrallyStyle);
    case kExportAo:
      return aoImage(maps);
    case kExportSpecular:
      return hexrallyStyle ? requireMap(maps.specularMask, "specular mask")
                           : requireMap(maps.specular, "specular");
    case kExportDisplacement:
      return requireMap(maps.displacement, "displacement");
    default:
      throw std::invalid_argument("unknown map kind");
  }
}

std::vector<PreparedExport> prepareExport(const ExportPlan& plan, const ExportMaps& maps,
                                          bool overwrite) {
  fy::FolderIndex folders;
  return prepareExport(plan, maps, overwrite, folders);
}

std::vector<PreparedExport> prepareExport(const ExportPlan& plan, const ExportMaps& maps,
                                          bool overwrite, fy::FolderIndex& folders) {
  std::vector<PreparedExport> prepared;
  prepared.reserve(plan.files.size());
  for (const PlannedFile& file : plan.files)
    prepared.push_back(prepareGuarded(file, maps, plan.hexrallyStyle, overwrite, folders));
  return prepared;
}

namespace {

// Puts the prepared file in place with place(file), which returns whether
// it was placed or throws, and makes that its result. The status is set
// before anything that allocates, so that a failure of memory after the
// place still finds the file written.
template <typename Place>
const ExportResult& placeWith(PreparedExport& prepared, fy::FolderIndex* folders,
                              Place place) noexcept {
  ExportResult& result = prepared.result;
  if (!prepared.file) return result;
  try {
    if (place(*prepared.file)) {
      result.status = ExportStatus::Written;
    } else {
      result.status = ExportStatus::Failed;
      keepEntry(fy::isEmptyFile(result.path), result);
    }
  } catch (const std::exception& e) {
    result.status = ExportStatus::Failed;
    fw::keepFailureText(result.message, e.what());
  }
  prepared.file.reset();
  if (folders != nullptr && result.status == ExportStatus::Written) folders->added(result.path);
  return result;
}

}  // namespace

const ExportResult& placeExport(PreparedExport& prepared) noexcept {
  return placeWith(prepared, nullptr, [](fw::PreparedFile& file) { return file.place(); });
}

const ExportResult& placeExport(PreparedExport& prepared, fy::FolderIndex& folders) noexcept {
  return placeWith(prepared, &folders, [](fw::PreparedFile& file) { return file.place(); });
}

const ExportResult& placeExport(PreparedExport& prepared, fy::FolderIndex& folders,
                                fw::FolderFlushes& flushes) noexcept {
  return placeWith(prepared, &folders,
                   [&flushes](fw::PreparedFile& file) { return file.place(flushes); });
}

// The failure is set before its text, which may find no memory.
const ExportResult& settleExport(PreparedExport& prepared,
                                 const fw::FolderFlushes& flushes) noexcept {
  ExportResult& result = prepared.result;
  if (result.status != ExportStatus::Written || flushes.error(result.path) == 0) return result;
  result.status = ExportStatus::Failed;
  try {
    flushes.check(result.path);
  } catch (const std::exception& e) {
    fw::keepFailureText(result.message, e.what());
  }
  return result;
}

std::vector<ExportResult> writeExport(const ExportPlan& plan, const ExportMaps& maps,
                                      bool overwrite) {
  fy::FolderIndex folders;
  return writeExport(plan, maps, overwrite, folders);
}

// Each file is in place before the next one is made.
std::vector<ExportResult> writeExport(const ExportPlan& plan, const ExportMaps& maps,
                                      bool overwrite, fy::FolderIndex& folders) {
  std::vector<ExportResult> results;
  results.reserve(plan.files.size());
  for (const PlannedFile& file : plan.files) {
    PreparedExport prepared = prepareGuarded(file, maps, plan.hexrallyStyle, overwrite, folders);
    results.push_back(placeExport(prepared, folders));
  }
  return results;
}
