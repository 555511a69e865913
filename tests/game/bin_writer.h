#pragma once

// Assembles BIN model bytes record by record, so that a test reads like the
// model it builds. Coordinates are given in feet, normals and scales as
// plain numbers; the writer converts them to the file's fixed-point units.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bintest {

struct Corner {
  std::int32_t slot;
  std::int32_t u = 0;
  std::int32_t v = 0;
};

using Vec3 = std::array<double, 3>;
using IntVec3 = std::array<std::int32_t, 3>;

class BinWriter {
 public:
  // Offset of the next record.
  std::int64_t at() const { return static_cast<std::int64_t>(bytes_.size()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  BinWriter& word(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  BinWriter& words(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) word(v);
    return *this;
  }
  // A fixed-size name field, NUL padded (not terminated when it fills the field).
  BinWriter& name(const std::string& text, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i)
      bytes_.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    return *this;
  }

  BinWriter& scale(double s) { return words({20, fixed16(s)}); }
  BinWriter& end() { return word(0); }

  BinWriter& vertices(std::int32_t first, const std::vector<Vec3>& points) {
    words({2, first, static_cast<std::int32_t>(points.size())});
    for (const Vec3& p : points) words({feet(p[0]), feet(p[1]), feet(p[2])});
    return *this;
  }
  BinWriter& normals(std::int32_t first, const std::vector<Vec3>& normals) {
    words({3, first, static_cast<std::int32_t>(normals.size())});
    for (const Vec3& n : normals) words({fixed16(n[0]), fixed16(n[1]), fixed16(n[2])});
    return *this;
  }
  // Untextured facet (opcodes 5, 6, ...): one slot per corner.
  BinWriter& facet(std::int32_t opcode, const std::vector<std::int32_t>& slots,
                   IntVec3 normal = {0, 0, 65536}) {
    words({opcode, static_cast<std::int32_t>(slots.size()), normal[0], normal[1], normal[2], 0});
    for (std::int32_t s : slots) word(s);
    return *this;
  }
  // Textured facet (opcodes 14, 17, ...): slot, u, v per corner.
  BinWriter& texturedFacet(std::int32_t opcode, const std::vector<Corner>& corners,
                           IntVec3 normal = {0, 0, 65536}) {
    words({opcode, static_cast<std::int32_t>(corners.size()), normal[0], normal[1], normal[2], 0});
    for (const Corner& c : corners) words({c.slot, c.u, c.v});
    return *this;
  }
  BinWriter& texturedFacet(std::int32_t opcode, const std::vector<std::int32_t>& slots,
                           IntVec3 normal = {0, 0, 65536}) {
    std::vector<Corner> corners;
    for (std::int32_t s : slots) corners.push_back({s, 0, 0});
    return texturedFacet(opcode, corners, normal);
  }

  BinWriter& texture(const std::string& text) { return words({13, 0}).name(text, 16); }
  BinWriter& longTexture(const std::string& text) { return words({62, 0}).name(text, 64); }
  BinWriter& textureList(const std::vector<std::string>& names) {
    words({29, 0, static_cast<std::int32_t>(names.size()), 0, 0, 0, 0});
    for (const std::string& n : names) name(n, 16).words({0, 0, 0, 0});
    return *this;
  }
  BinWriter& colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return words({10, r | g << 8 | b << 16});
  }
  BinWriter& material(std::int32_t flags, std::int32_t codeWord = 0) {
    words({63, flags});
    for (int i = 0; i < 9; ++i) word(fixed16(i + 1));
    return word(codeWord);
  }
  BinWriter& normalStrength(std::int32_t flags, double value) {
    return words({66, flags, fixed16(value), 0, 0, 0, 0, 0});
  }
  BinWriter& skipped(std::int32_t opcode) {  // a fixed-size record with no meaning to the reader
    word(opcode);
    const int size = opcode == 1 ? 16 : opcode == 12 ? 28 : opcode == 23 ? 12 : 8;
    for (int i = 4; i < size; i += 4) word(0);
    return *this;
  }

  // Sub-call (opcode 9) to an absolute target; angles in 1/65536 of a turn.
  BinWriter& call(std::int64_t target, IntVec3 angles = {0, 0, 0}, Vec3 move = {0, 0, 0}) {
    const std::int64_t o = at();
    return words({9, static_cast<std::int32_t>(target - o), angles[0], angles[1], angles[2],
                  feet(move[0]), feet(move[1]), feet(move[2])});
  }
  BinWriter& translateCall(std::int64_t target, Vec3 move) {
    const std::int64_t o = at();
    return words(
        {16, static_cast<std::int32_t>(target - o), feet(move[0]), feet(move[1]), feet(move[2])});
  }
  BinWriter& jump(std::int64_t target) {
    const std::int64_t o = at();
    return words({18, static_cast<std::int32_t>(target - o)});
  }
  // Points the call or jump record at recordOffset to an absolute target.
  BinWriter& retarget(std::int64_t recordOffset, std::int64_t target) {
    const auto relative = static_cast<std::uint32_t>(target - recordOffset);
    for (int i = 0; i < 4; ++i)
      bytes_[static_cast<std::size_t>(recordOffset + 4 + i)] =
          static_cast<std::uint8_t>(relative >> (8 * i));
    return *this;
  }

  // Keyframe header: opcode 32 (17-byte name) or 65 (65-byte name).
  BinWriter& keyframe(std::int32_t opcode, const std::string& frameName) {
    const std::int64_t end = at() + (opcode == 32 ? 344 : 4376);
    words({opcode, 0, 0, 0, 0, 0}).name(frameName, opcode == 32 ? 17 : 65);
    while (at() < end) bytes_.push_back(0);
    return *this;
  }

  static std::int32_t feet(double v) { return static_cast<std::int32_t>(std::lround(v * 256)); }
  static std::int32_t fixed16(double v) {
    return static_cast<std::int32_t>(std::lround(v * 65536));
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace bintest
