/*
 * Resolves the top of a BIN model. A first opcode of 20 is read directly by BinModelReader, while
 * a keyframe header (32 or 65) names a frame-0 model that is fetched through the lookup and loaded
 * recursively, one depth level per header. Errors from the inner load get the frame name as a
 * prefix, so nested headers stack prefixes.
 */
#include "game/bin_keyframe.h"

#include <stdexcept>

#include "game/bin_reader.h"

namespace fy {

KeyframeFrame findKeyframeFrame(const BinBytes& bytes, const FrameLookup& lookup, int depth) {
  // Depths 0 to 3 may hold keyframe headers; a fifth nested header throws.
  if (depth >= kMaxKeyframeDepth) throwBinError("keyframe models nested too deeply", 0);
  const BinRecord header = readBinRecord(bytes, 0);
  KeyframeFrame frame;
  // The name at offset 24 is read with a 17-byte field for opcode 32 and a 65-byte field
  // otherwise.
  frame.name = bytes.nameAt(24, header.opcode == 32 ? 17 : 65);
  if (frame.name.empty()) throwBinError("keyframe model's frame 0 has no name", 24);
  std::optional<std::vector<std::uint8_t>> found;
  if (lookup) found = lookup(frame.name);
  if (!found) throwBinError("keyframe model's frame 0 \"" + frame.name + "\" was not found", 24);
  frame.bytes = std::move(*found);
  return frame;
}

void throwBadFirstOpcode(std::int32_t opcode) {
  throwBinError("bad model: first opcode is " + std::to_string(opcode) + ", expected 20", 0);
}

BinModel loadBinModel(const BinBytes& bytes, const FrameLookup& lookup) {
  return loadBinModelAt(bytes, lookup, 0);
}

BinModel loadBinModelAt(const BinBytes& bytes, const FrameLookup& lookup, int depth) {
  const std::int32_t opcode = bytes.int32At(0);
  if (opcode == 20) return BinModelReader(bytes, lookup).load();
  if (opcode != 32 && opcode != 65) throwBadFirstOpcode(opcode);
  const KeyframeFrame frame = findKeyframeFrame(bytes, lookup, depth);
  try {
    return loadBinModelAt(BinBytes(frame.bytes), lookup, depth + 1);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("frame model " + frame.name + ": " + e.what());
  }
}

}  // namespace fy
