#pragma once

#include <stdexcept>
#include <string>

#include "game/bin_model.h"
#include "tests/game/bin_writer.h"
#include "tests/message_of.h"

namespace bintest {

// The text of the runtime error that f throws, or "(no error)".
template <typename F>
std::string errorOf(F&& f) {
  return fwtest::messageOf<std::runtime_error>(f);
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
