#pragma once

#include <stdexcept>
#include <string>

#include "game/bin_model.h"
#include "tests/game/bin_writer.h"

namespace bintest {

// The text of the runtime error that f throws, or "(no error)".
template <typename F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

inline fy::BinModel load(const BinWriter& w, const fy::FrameLookup& lookup = {}) {
  return fy::loadBinModel(w.bytes(), lookup);
}

inline std::string loadError(const BinWriter& w, const fy::FrameLookup& lookup = {}) {
  return errorOf([&] { load(w, lookup); });
}

// A model that starts like the game's files: a unit scale record at offset 0.
inline BinWriter model() {
  BinWriter w;
  w.scale(1.0);
  return w;
}

}  // namespace bintest
