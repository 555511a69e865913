// Feeds arbitrary text to the preset reader. Only its "not JSON / not an
// object" error may escape, and what it read must survive a save and a
// read unchanged, without a repair.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/preset.h"
#include "fuzz/fuzz_check.h"

namespace {

using fuzzsupport::check;

void checkRoundTrip(const std::string& text) {
  fw::Preset preset;
  try {
    preset = fw::readPreset(text);
  } catch (const std::invalid_argument&) {
    return;
  }
  const std::string saved = fw::presetToJson(preset);
  const fw::Preset again = fw::readPreset(saved);
  check(again.warnings.empty());
  check(fw::presetToJson(again) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkRoundTrip(text);
  checkRoundTrip(fw::neutraliseOverflowingNumbers(text));
  return 0;
}
