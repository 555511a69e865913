// Feeds arbitrary bytes to the BIN model reader and the texture-name walk.
// Only the reader's runtime errors may escape; every index in a loaded model
// must point inside it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game/bin_model.h"

namespace {

// Frame names starting with 'A' resolve to the input without its first 344
// bytes, 'T' makes the lookup fail, 'N' finds nothing, anything else the
// input itself (a self-referencing keyframe).
fy::FrameLookup lookupOver(const std::vector<std::uint8_t>& input) {
  return [&input](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
    const char first = name.empty() ? '\0' : name[0];
    if (first == 'N') return std::nullopt;
    if (first == 'T') throw std::runtime_error("lookup failed");
    if (first == 'A')
      return std::vector<std::uint8_t>(input.begin() + std::min<std::size_t>(344, input.size()),
                                       input.end());
    return input;
  };
}

using fuzzsupport::check;

void checkModel(const fy::BinModel& m) {
  check(!m.hasNormals || m.normals.size() == m.positions.size());
  for (const fy::BinFace& f : m.faces) {
    check(f.cornerCount == 3 || f.cornerCount == 4);
    for (int i = 0; i < f.cornerCount; ++i)
      check(f.vertices[i] >= 0 && static_cast<std::size_t>(f.vertices[i]) < m.positions.size());
    check(f.texture >= -1 && f.texture < static_cast<std::int32_t>(m.textureNames.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  const fy::FrameLookup lookup = lookupOver(input);
  try {
    checkModel(fy::loadBinModel(input, lookup));
  } catch (const std::runtime_error&) {
  }
  try {
    fy::binTextureNames(input, lookup);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
