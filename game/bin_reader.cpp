/*
 * Walks a plain model's records from offset 0 and builds the BinModel. load runs prescan first,
 * whose result readScale consults, and synthesiseFacetNormals, whose table readFacet uses. Then
 * come walk and finish. walk follows jumps in place and sub-calls recursively with a composed
 * transform. Vertex lists, colours, textures, materials and normal strength update reader state
 * that later facets read. The element budget and record counter span the whole load, across every
 * nested call.
 */
#include "game/bin_reader.h"

#include <cmath>
#include <stdexcept>

namespace fy {

namespace {

// walk throws when depth exceeds 16, so the deepest allowed nesting is the top-level walk plus 16
// sub-calls.
constexpr int kMaxCallDepth = 16;
// Vertex list slots must stay below 2^20, which bounds the size of slots_.
constexpr std::int64_t kMaxSlots = 1048576;
constexpr double kTwoPi = 6.283185307179586;

// An angle field: the low 16 bits are a fraction of a full turn.
double angleOf(std::int32_t word) {
  // For example, 0x4000 is a quarter of 65536 and gives pi / 2; the high 16 bits never matter.
  return (static_cast<std::uint32_t>(word) & 0xFFFFu) * kTwoPi / 65536.0;
}

std::array<float, 3> rotate(const std::array<float, 9>& m, const std::array<float, 3>& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

}  // namespace

// Row-major product current * local. The translation is local's moved by current's matrix plus
// current's own, so applying the result equals applying local and then current.
BinTransform composeTransform(const BinTransform& current, const BinTransform& local) {
  BinTransform out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += current.matrix[r * 3 + k] * local.matrix[k * 3 + c];
      out.matrix[r * 3 + c] = sum;
    }
  const std::array<float, 3> moved = rotate(current.matrix, local.translation);
  for (int i = 0; i < 3; ++i) out.translation[i] = moved[i] + current.translation[i];
  return out;
}

// All angles zero give s = 0 and c = 1, which yields the identity matrix in row-major order.
std::array<float, 9> binCallMatrix(std::int32_t a1, std::int32_t a2, std::int32_t a3) {
  const float s1 = static_cast<float>(std::sin(angleOf(a1)));
  const float c1 = static_cast<float>(std::cos(angleOf(a1)));
  const float s2 = static_cast<float>(std::sin(angleOf(a2)));
  const float c2 = static_cast<float>(std::cos(angleOf(a2)));
  const float s3 = static_cast<float>(std::sin(angleOf(a3)));
  const float c3 = static_cast<float>(std::cos(angleOf(a3)));
  return {s3 * s1 * s2 + c3 * c2, s3 * s1 * c2 - c3 * s2, s3 * c1, s2 * c1, c2 * c1, -s1,
          c3 * s1 * s2 - s3 * c2, c3 * s1 * c2 + s3 * s2, c3 * c1};
}

BinModelReader::BinModelReader(const BinBytes& bytes, const FrameLookup& lookup)
    : bytes_(bytes), lookup_(lookup) {}

BinModel BinModelReader::load() {
  model_.simple = prescan();
  synthesiseFacetNormals();
  walk(0, BinTransform{}, 0);
  return finish();
}

std::int64_t BinModelReader::jumpTarget(std::int64_t recordOffset, std::int32_t relative) const {
  return binJumpTarget(bytes_, recordOffset, relative);
}

void BinModelReader::charge(std::int64_t elements, std::int64_t offset) {
  elements_ += elements;
  // The running total never resets during a load, so many small records together can exceed 2^22.
  if (elements_ > kMaxBinModelElements) throwBinError("model too large", offset);
}

void BinModelReader::walk(std::int64_t offset, BinTransform transform, int depth) {
  if (depth > kMaxCallDepth) throwBinError("sub-calls nested too deeply", offset);
  std::int64_t o = offset;
  for (;;) {
    // records_ counts every record visited across all walks, so jumps or calls that revisit
    // records in a cycle throw instead of looping forever.
    if (++records_ > kMaxBinRecords) throwBinError("call/jump loop", o);
    // Running exactly to the end of the bytes without an opcode 0 record is accepted and only
    // noted.
    if (o == bytes_.size()) {
      model_.endedWithoutEol = true;
      return;
    }
    const BinRecord record = readBinRecord(bytes_, o);
    const std::int32_t op = record.opcode;
    if (op == 0) return;
    if (op == 18) {
      // A jump stays within the same walk, keeping the transform and depth, and skips adding the
      // record size.
      o = jumpTarget(o, bytes_.int32At(o + 4));
      continue;
    }
    if (isFacetOpcode(op)) {
      readFacet(o, op, transform);
    } else {
      switch (op) {
        case 2:
          readVertexList(o, transform);
          break;
        case 3:
          readNormalList(o, transform);
          break;
        case 9:
        case 16:
          subCall(o, op, transform, depth);
          break;
        case 10: {
          const std::uint32_t word = static_cast<std::uint32_t>(bytes_.int32At(o + 4));
          // Byte i of the word gives colour_[i], so 0x00FF8000 yields 0, 128/255 and 1.0; the top
          // byte is ignored.
          for (int i = 0; i < 3; ++i)
            colour_[i] = static_cast<float>((word >> (8 * i)) & 0xFFu) / 255.0f;
          break;
        }
        case 13:
          texture_ = internTexture(bytes_.nameAt(o + 8, 16));
          break;
        case 62:
          texture_ = internTexture(bytes_.nameAt(o + 8, 64));
          break;
        case 20:
          // transform is this walk's own copy, so a scale affects later records of this walk and
          // the sub-calls it makes, not the caller.
          readScale(o, transform);
          break;
        case 29:
          readTextureList(o);
          break;
        case 63:
          readMaterial(o);
          break;
        case 66:
          readNormalStrength(o);
          break;
        default:
          // Opcodes without a handler are only counted.
          ++model_.opcodeCounts[op];
          break;
      }
    }
    o += record.size;
  }
}

void BinModelReader::subCall(std::int64_t o, std::int32_t opcode, const BinTransform& transform,
                             int depth) {
  // Opcode 9 has three angle words before its translation; opcode 16 has the translation directly
  // at +8 and is counted. Translations are 24.8 fixed point, so 512 gives 2.0.
  const std::int64_t target = jumpTarget(o, bytes_.int32At(o + 4));
  BinTransform local;
  std::int64_t translationAt = o + 8;
  if (opcode == 9) {
    local.matrix =
        binCallMatrix(bytes_.int32At(o + 8), bytes_.int32At(o + 12), bytes_.int32At(o + 16));
    translationAt = o + 20;
  } else {
    ++model_.opcodeCounts[opcode];
  }
  for (int i = 0; i < 3; ++i)
    local.translation[i] = static_cast<float>(bytes_.int32At(translationAt + 4 * i)) / 256.0f;
  walk(target, composeTransform(transform, local), depth + 1);
}

void BinModelReader::readVertexList(std::int64_t o, const BinTransform& transform) {
  const std::int64_t first = bytes_.int32At(o + 4);
  const std::int64_t n = bytes_.int32At(o + 8);
  // A later list may reuse slots; they then point at the new positions while the old positions
  // stay in positions_.
  if (first < 0 || first + n > kMaxSlots) throwBinError("vertex list range is out of bounds", o);
  charge(n, o);
  // Slots that no list covers stay -1, which cornerPosition treats as undefined.
  if (static_cast<std::int64_t>(slots_.size()) < first + n)
    slots_.resize(static_cast<std::size_t>(first + n), -1);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t at = o + 12 + 12 * i;
    const Vec3 raw{static_cast<float>(bytes_.int32At(at)) / 256.0f,
                   static_cast<float>(bytes_.int32At(at + 4)) / 256.0f,
                   static_cast<float>(bytes_.int32At(at + 8)) / 256.0f};
    // Positions are stored already transformed, so faces and winding checks work in model space.
    Vec3 p = rotate(transform.matrix, raw);
    for (int k = 0; k < 3; ++k) p[k] += transform.translation[k];
    slots_[static_cast<std::size_t>(first + i)] = static_cast<std::int32_t>(positions_.size());
    positions_.push_back(p);
    vertexNormals_.push_back(Vec3{});
    hasNormal_.push_back(false);
  }
}

void BinModelReader::readNormalList(std::int64_t o, const BinTransform& transform) {
  const std::int64_t first = bytes_.int32At(o + 4);
  const std::int64_t n = bytes_.int32At(o + 8);
  charge(n, o);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t slot = first + i;
    // Normals for slots that no vertex list has defined are skipped rather than rejected. Each
    // normal lands on the position its slot maps to when this list is read.
    if (slot < 0 || slot >= static_cast<std::int64_t>(slots_.size())) continue;
    const std::int32_t index = slots_[static_cast<std::size_t>(slot)];
    if (index < 0) continue;
    const std::int64_t at = o + 12 + 12 * i;
    const Vec3 raw{static_cast<float>(bytes_.int32At(at)) / 65536.0f,
                   static_cast<float>(bytes_.int32At(at + 4)) / 65536.0f,
                   static_cast<float>(bytes_.int32At(at + 8)) / 65536.0f};
    const Vec3 v = rotate(transform.matrix, raw);
    const double length =
        std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                  static_cast<double>(v[2]) * v[2]);
    // The negated test also skips NaN lengths.
    if (!(length > 1e-9)) continue;
    for (int k = 0; k < 3; ++k)
      vertexNormals_[static_cast<std::size_t>(index)][k] = static_cast<float>(v[k] / length);
    hasNormal_[static_cast<std::size_t>(index)] = true;
  }
}

void BinModelReader::readTextureList(std::int64_t o) {
  const std::int64_t n = bytes_.int32At(o + 8);
  charge(n, o);
  // The first name becomes the current texture. Later names, 32 bytes apart, are only listed as
  // cycle frames, once each, and not when already interned as a texture.
  if (n > 0) texture_ = internTexture(bytes_.nameAt(o + 28, 16));
  for (std::int64_t k = 1; k < n; ++k) {
    std::string name = bytes_.nameAt(o + 28 + 32 * k, 16);
    if (name.empty() || interned_.count(name) || cycleFrameSet_.count(name)) continue;
    cycleFrameSet_.insert(name);
    model_.cycleFrames.push_back(std::move(name));
  }
  ++model_.opcodeCounts[29];
}

void BinModelReader::readScale(std::int64_t o, BinTransform& transform) {
  const std::int32_t s = bytes_.int32At(o + 4);
  // Non-positive scales are ignored. The value is 16.16 fixed point and divides the matrix, so
  // 131072 gives scale 2 and halves every entry. For a simple model, the header at offset 0 only
  // sets magnify.
  if (s <= 0) return;
  const float scale = static_cast<float>(s) / 65536.0f;
  if (o == 0) {
    model_.magnify = scale;
    if (model_.simple) return;
  }
  for (float& entry : transform.matrix) entry /= scale;
}

void BinModelReader::readNormalStrength(std::int64_t o) {
  const std::int32_t flags = bytes_.int32At(o + 4);
  // Bit 0 of the flags enables a 16.16 factor read from +8; otherwise the factor becomes 0.
  normalFactor_ = (flags & 1) ? static_cast<float>(bytes_.int32At(o + 8)) / 65536.0f : 0.0f;
}

// Indices follow first use, so the same name always yields the same index.
std::int32_t BinModelReader::internTexture(const std::string& name) {
  const auto found = interned_.find(name);
  if (found != interned_.end()) return found->second;
  const auto index = static_cast<std::int32_t>(model_.textureNames.size());
  interned_.emplace(name, index);
  model_.textureNames.push_back(name);
  return index;
}

}  // namespace fy
