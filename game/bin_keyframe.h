#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/bin_model.h"

namespace fy {

// At most this many keyframe headers above a plain model.
constexpr int kMaxKeyframeDepth = 4;

// The frame-0 model that a keyframe header (opcode 32 or 65) names.
struct KeyframeFrame {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Checks the keyframe header at offset 0 (nesting depth, framing, name) and
// fetches its frame-0 model through the lookup. Errors of the lookup itself
// pass through unchanged.
KeyframeFrame findKeyframeFrame(const BinBytes& bytes, const FrameLookup& lookup, int depth);

// "bin model: bad model: first opcode is N, expected 20 at offset 0".
[[noreturn]] void throwBadFirstOpcode(std::int32_t opcode);

}  // namespace fy
