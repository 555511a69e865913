// Builds an export request from arbitrary bytes (flags, sizes, the stem and
// the name patterns) and plans it against a small folder. Every planned
// file must land directly in the export folder or the extras folder, once
// per map kind, in kind order.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game/export_plan.h"

namespace {

namespace fs = std::filesystem;

using fuzzsupport::check;

// An export folder holding a few files, with an extras folder inside.
const fs::path& exportFolder() {
  static const fs::path folder = [] {
    const fs::path f =
        fs::temp_directory_path() / ("brindlemoor-plan-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(f / "extras");
    for (const char* name : {"rock_N.png", "ROCK_AO.TGA", "rock_normal.png", "extras/rock_S.png"})
      std::ofstream(f / name) << "x";
    return f;
  }();
  return folder;
}

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int side() { return static_cast<int16_t>(byte() | byte() << 8); }
  // Text up to the next NUL byte or the end.
  std::string text() {
    std::string out;
    while (at_ < size_ && data_[at_] != 0) out.push_back(static_cast<char>(data_[at_++]));
    if (at_ < size_) ++at_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

ExportRequest requestFrom(ByteReader& in) {
  ExportRequest request;
  const uint8_t flags = in.byte();
  request.hexrallyStyle = flags & 1;
  request.normal = flags & 2;
  request.ao = flags & 4;
  request.specular = flags & 8;
  request.displacement = flags & 16;
  request.format = flags & 32 ? kExportTga : kExportPng;
  request.folder = exportFolder();
  request.extrasFolder = flags & 64 ? exportFolder() / "extras" : exportFolder();
  if (flags & 128) request.clashFolders = {exportFolder() / "extras"};
  request.width = in.side();
  request.height = in.side();
  request.sizeLimit = in.side();
  if (in.byte() & 1) request.bakedAoSize = ExportSize{in.side(), in.side()};
  request.stem = in.text();
  request.patterns.normal = in.text();
  request.patterns.ao = in.text();
  request.patterns.specular = in.text();
  request.patterns.displacement = in.text();
  return request;
}

void checkPlan(const ExportRequest& request, const ExportPlan& plan) {
  ExportMapKind previous = -1;
  for (const PlannedFile& file : plan.files) {
    check(file.kind > previous && file.kind <= kExportDisplacement);
    previous = file.kind;
    const fs::path folder = file.path.parent_path();
    check(folder == request.folder || folder == request.extrasFolder);
    const fs::path name = file.path.filename();
    check(!name.empty() && name != "." && name != "..");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const ExportRequest request = requestFrom(in);
  checkPlan(request, planExport(request, nullptr));
  return 0;
}
