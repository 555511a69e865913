// Feeds arbitrary text to the truck parser and every parsed truck to the
// scene assembly. Only the parser's two errors may escape it; the assembly
// must never throw and must yield only finite numbers.
//
// Inputs starting with 0xFF skip the parser: the rest fills a truck's
// numbers directly, so that any bit pattern (NaN, infinities) reaches the
// assembly.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "game/truck_file.h"
#include "game/truck_scene.h"

namespace {

using fuzzsupport::check;

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void checkScene(const fy::TruckFile& truck) {
  const fy::TruckScene scene = fy::buildTruckScene(truck, fy::truckPartModels(truck));
  for (const fy::TruckPart& part : scene.parts)
    for (float f : part.transform) check(std::isfinite(f));
  for (const fy::TruckStrip& strip : scene.strips)
    for (int i = 0; i < 3; ++i) check(std::isfinite(strip.a[i]) && std::isfinite(strip.b[i]));
}

fy::TruckFile rawTruck(const std::uint8_t* data, std::size_t size) {
  fy::TruckFile truck;
  truck.version = size > 0 ? data[0] % 3 + 1 : 1;
  float values[22] = {};
  std::memcpy(values, data + (size > 0 ? 1 : 0), std::min(sizeof values, size > 0 ? size - 1 : 0));
  int k = 0;
  for (float& v : truck.axleBarMount) v = values[k++];
  for (float& v : truck.driveshaftMount) v = values[k++];
  for (auto& wheel : truck.wheels)
    for (float& v : wheel) v = values[k++];
  if (truck.version == 3 && size > 80)
    truck.superiorAxlebarOffset = {values[19], values[20], values[21]};
  return truck;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 0xFF) {
    checkScene(rawTruck(data + 1, size - 1));
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    checkScene(fy::parseTruckFile(text, "FUZZ.TRK"));
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    check(startsWith(message, "FUZZ.TRK: truck name line (line 2) is empty") ||
          startsWith(message, "FUZZ.TRK: too many lights ("));
  }
  return 0;
}
