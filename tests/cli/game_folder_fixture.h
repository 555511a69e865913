#pragma once

// A game folder for the command-line tests: a pod.ini naming one POD.

#include <filesystem>
#include <fstream>

#include "tests/game/game_fixtures.h"

namespace fwtest {

// Mounts as a game: pod.ini and the POD it names. No Art folder is made.
inline void writeGameFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "pod.ini", std::ios::binary) << fytest::podIni(1, {"art.pod"});
  const fytest::Bytes pod = fytest::makePod({});
  std::ofstream(folder / "ART.POD", std::ios::binary)
      .write(reinterpret_cast<const char*>(pod.data()), static_cast<std::streamsize>(pod.size()));
}

}  // namespace fwtest
