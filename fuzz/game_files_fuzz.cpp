// Feeds arbitrary bytes to the game-folder parsers: the POD header and
// directory reader (and the reads of its entries), the pod.ini word list, the
// behemoth.ini scan and the Windows path join.
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "game/game_data.h"
#include "game/normal_strength.h"
#include "game/path_resolver.h"
#include "game/pod_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream in(text, std::ios::binary);
    const fy::PodArchive pod = fy::PodArchive::openStream("fuzz.pod", in);
    size_t reads = 0;
    for (const fy::PodEntry& entry : pod.entries) {
      if (++reads > 64) break;
      std::istringstream again(text, std::ios::binary);
      (void)pod.readEntry(again, entry);
    }
  } catch (const std::runtime_error&) {
  }
  std::string message;
  (void)fy::parsePodList(text, &message);
  (void)fy::findIniNormalStrength(text);
  const size_t half = size / 2;
  (void)fy::joinWindowsPath(std::string_view(text).substr(0, half),
                            std::string_view(text).substr(half));
  (void)fy::isContainedName(text);
  return 0;
}
