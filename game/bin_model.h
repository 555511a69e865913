#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/bin_records.h"

namespace fy {

// The last material record (opcode 63) of a load, decoded.
struct MaterialBlock {
  std::int32_t flags = 0;
  std::array<float, 9> value{};
  std::int32_t code = 0;       // low 16 bits of the code word
  float fraction = 0.0f;       // high 16 bits of the code word / 65535
  std::array<bool, 14> bit{};  // bits 0 .. 13 of flags
};

// One face of a model: three or four corners in reversed file order.
struct BinFace {
  std::int32_t opcode = 0;
  std::int32_t cornerCount = 0;
  std::array<std::int32_t, 4> vertices{};            // indices into positions
  std::array<std::array<std::int32_t, 2>, 4> uvs{};  // raw u, v (x 2^-24)
  std::int32_t texture = -1;                         // index into textureNames
  bool shiny = false;
  bool cutout = false;
  bool transparent = false;
  bool lit = false;
  bool twoSided = false;
  float normalFactor = 1.0f;
  MaterialBlock material;
  bool hasMaterial = false;
  bool constantUv = false;
  std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
  std::array<float, 3> normal{};  // unit facet normal in the right-handed frame, or zero
  float planeDistance = 0.0f;
  bool planeZeroAfterRepair = false;
};

// A game model as read from a BIN file, in the preview's right-handed, Y-up
// frame (z negated once, at load).
struct BinModel {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;  // empty unless hasNormals
  bool hasNormals = false;
  std::vector<BinFace> faces;
  std::vector<std::string> textureNames;  // first-use order, exact bytes
  std::vector<std::string> cycleFrames;   // texture-cycle frames of opcode 29 lists
  std::map<int, int> opcodeCounts;        // skipped opcode -> number of records
  float magnify = 1.0f;
  bool simple = false;
  std::int32_t windingAgree = 0;
  std::int32_t windingDisagree = 0;
  bool endedWithoutEol = false;
};

// Finds the bytes of a keyframe model's frame-0 model by the name stored in
// its header. An empty callable or an empty result means "not found".
using FrameLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name)>;

// The positions plus facet corners (and other per-element work) one load may
// read before it fails with "model too large".
constexpr std::int64_t kMaxBinModelElements = std::int64_t{1} << 22;

// Reads a whole model. Throws std::runtime_error "bin model: ... at offset N"
// (wrapped in "frame model NAME: " for errors inside a keyframe's frame model).
BinModel loadBinModel(const BinBytes& bytes, const FrameLookup& lookup);

// Dispatches on the first opcode: 20 a plain model, 32 or 65 a keyframe
// header followed to its frame-0 model (at most four keyframe levels).
BinModel loadBinModelAt(const BinBytes& bytes, const FrameLookup& lookup, int depth);

// Every texture name the model uses, following sub-calls, jumps and keyframe
// frames, without building geometry: first appearance order, exact bytes,
// empty names dropped.
std::vector<std::string> binTextureNames(const BinBytes& bytes, const FrameLookup& lookup);

}  // namespace fy
