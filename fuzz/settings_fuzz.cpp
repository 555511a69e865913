// Feeds arbitrary bytes as the settings file. Reading never fails, and
// whatever was read must be saved and read back as the same settings.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings.h"
#include "fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

using fuzzsupport::check;

const fs::path& workFolder() {
  static const fs::path folder = [] {
    const fs::path f =
        fs::temp_directory_path() / ("brindlemoor-settings-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path input = workFolder() / "input.json";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Settings settings = readSettingsFile(input);
  const fs::path saved = workFolder() / "saved.json";
  // Paths that are not UTF-8 cannot be saved; the save says so.
  if (saveSettings(saved, settings)) check(readSettingsFile(saved) == settings);
  return 0;
}
