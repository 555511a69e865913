/*
 * Turns facet records into faces of the model being built, and prepares two inputs for the walk.
 * prescan decides whether the model counts as simple. synthesiseFacetNormals computes replacement
 * normals for facets stored with a zero normal, keyed by record offset. For each facet, readFacet
 * resolves corners through the vertex slot table, drops repeated positions, charges the element
 * budget, picks the stored or repaired normal, counts winding agreement and emits triangles or
 * quads. finish then mirrors everything into the right-handed frame by negating z and derives each
 * face's plane distance.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "game/bin_reader.h"

namespace fy {

namespace {

// Facets with more corners than this look up repeated vertices in a hash set
// instead of scanning the corner list.
constexpr std::size_t kLinearDedupLimit = 32;

using Vec3d = std::array<double, 3>;

Vec3d cross(const Vec3d& a, const Vec3d& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const Vec3d& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

template <typename V>
Vec3d toDouble(const V& v) {
  return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

Vec3d difference(const Vec3d& a, const Vec3d& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

bool isSimpleModelOpcode(std::int32_t op) {
  switch (op) {
    case 2:
    case 3:
    case 5:
    case 10:
    case 13:
    case 14:
    case 17:
    case 23:
    case 24:
    case 25:
    case 29:
    case 30:
    case 31:
    case 34:
    case 41:
    case 51:
    case 52:
    case 56:
    case 62:
    case 63:
    case 64:
    case 66:
      return true;
    default:
      return false;
  }
}

// Textured facet corners take 12 bytes (slot, u, v) and untextured ones 4 (slot only);
// collectCorners and synthesiseFacetNormals both step through corners with this stride.
std::int64_t cornerStride(std::int32_t opcode) {
  return isTexturedFacetOpcode(opcode) ? 12 : 4;
}

void setFlags(BinFace& face, bool lit, bool shiny, bool cutout, bool transparent, bool twoSided) {
  face.lit = lit;
  face.shiny = shiny;
  face.cutout = cutout;
  face.transparent = transparent;
  face.twoSided = twoSided;
}

}  // namespace

// Maps a slot number from the file to an index into positions_. A negative slot, one beyond
// slots_, or one left at -1 because no vertex list covered it throws, naming the corner's place in
// the facet.
std::int32_t BinModelReader::cornerPosition(std::int64_t o, std::int64_t corner,
                                            std::int32_t slot) const {
  const std::int32_t index = slot >= 0 && static_cast<std::size_t>(slot) < slots_.size()
                                 ? slots_[static_cast<std::size_t>(slot)]
                                 : -1;
  if (index < 0)
    throwBinError("facet corner " + std::to_string(corner) + " uses vertex " +
                      std::to_string(slot) + ", which no vertex list defines",
                  o);
  return index;
}

void BinModelReader::collectCorners(std::int64_t o, std::int32_t opcode,
                                    std::vector<Corner>& corners,
                                    std::array<std::int32_t, 3>& firstThree,
                                    bool& constantUv) const {
  // Corner records start 24 bytes into the facet, after the count at +4 and the normal words at +8
  // to +16. constantUv can only go from true to false here: it stays true while every corner's u
  // and v match corner 0's.
  const std::int64_t n = bytes_.int32At(o + 4);
  const bool textured = isTexturedFacetOpcode(opcode);
  const std::int64_t stride = cornerStride(opcode);
  const bool useSet = n > static_cast<std::int64_t>(kLinearDedupLimit);
  std::unordered_set<std::int32_t> seen;
  std::int32_t u0 = 0, v0 = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t at = o + 24 + stride * i;
    const std::int32_t slot = bytes_.int32At(at);
    const std::int32_t u = textured ? bytes_.int32At(at + 4) : 0;
    const std::int32_t v = textured ? bytes_.int32At(at + 8) : 0;
    if (i == 0) {
      u0 = u;
      v0 = v;
    } else if (constantUv && (u != u0 || v != v0)) {
      constantUv = false;
    }
    const std::int32_t position = cornerPosition(o, i, slot);
    // firstThree takes the first three corners as written, duplicates included, so countWinding
    // sees the file's order even when deduplication drops one of them.
    if (i < 3) firstThree[static_cast<std::size_t>(i)] = position;
    // A corner repeating an earlier position is dropped, keeping the first occurrence's u and v.
    // Both branches give the same result; the set only avoids a quadratic scan on large facets.
    // Slots mapping to positions 0, 1, 0, 2 keep corners 0, 1, 2.
    const bool repeated =
        useSet ? !seen.insert(position).second
               : std::any_of(corners.begin(), corners.end(),
                             [&](const Corner& c) { return c.position == position; });
    if (repeated) continue;
    corners.push_back({position, u, v});
  }
}

void BinModelReader::readFacet(std::int64_t o, std::int32_t opcode, const BinTransform& transform) {
  const std::int64_t n = bytes_.int32At(o + 4);
  // The raw corner count is charged before any corner is read, so a huge count fails with "model
  // too large" before the loop runs.
  charge(n, o);
  bool constantUv = (opcode == 17 || opcode == 51) && n >= 1;
  std::vector<Corner> corners;
  std::array<std::int32_t, 3> firstThree{};
  collectCorners(o, opcode, corners, firstThree, constantUv);
  // Facets with fewer than three distinct positions produce no face and no winding count.
  if (corners.size() < 3) return;
  const auto k = static_cast<std::int64_t>(corners.size());
  // Triangles and quads are charged their corner count; larger fans are charged three corners per
  // triangle, so six distinct corners cost 3 * 4 = 12.
  charge(k <= 4 ? k : 3 * (k - 2), o);

  bool zeroAfterRepair = false;
  Vec3 normal = facetNormal(o, transform, zeroAfterRepair);
  if (isTexturedFacetOpcode(opcode)) countWinding(normal, firstThree);
  // The rotated normal is not unit length, because its words are 16.16 fixed point and readScale
  // may have divided the matrix, so it is normalised here. A length at or below 1e-9 leaves the
  // face with a zero normal.
  const double size = length(toDouble(normal));
  if (size > 1e-9) {
    for (float& c : normal) c = static_cast<float>(c / size);
  } else {
    normal = Vec3{};
  }
  BinFace face = faceTemplate(opcode, constantUv);
  face.normal = normal;
  face.planeZeroAfterRepair = zeroAfterRepair;
  emitFace(face, corners);
}

BinModelReader::Vec3 BinModelReader::facetNormal(std::int64_t o, const BinTransform& transform,
                                                 bool& zeroAfterRepair) const {
  // The stored normal is three integers at +8, +12 and +16. Only an all-zero one is replaced, from
  // the table synthesiseFacetNormals filled before the walk.
  const std::array<std::int32_t, 3> stored{bytes_.int32At(o + 8), bytes_.int32At(o + 12),
                                           bytes_.int32At(o + 16)};
  std::array<std::int32_t, 3> source = stored;
  if (stored[0] == 0 && stored[1] == 0 && stored[2] == 0) {
    const auto repaired = repairedNormals_.find(o);
    if (repaired == repairedNormals_.end()) {
      // No repair was possible, so the face keeps a zero normal and records that in
      // planeZeroAfterRepair.
      zeroAfterRepair = true;
      return Vec3{};
    }
    source = repaired->second;
  }
  const Vec3 raw{static_cast<float>(source[0]), static_cast<float>(source[1]),
                 static_cast<float>(source[2])};
  const auto& m = transform.matrix;
  // Only the matrix applies, since translation does not move a direction.
  return {m[0] * raw[0] + m[1] * raw[1] + m[2] * raw[2],
          m[3] * raw[0] + m[4] * raw[1] + m[5] * raw[2],
          m[6] * raw[0] + m[7] * raw[1] + m[8] * raw[2]};
}

// Compares the stored (or repaired) normal with the winding of the first
// three corners as written in the file.
void BinModelReader::countWinding(const Vec3& normal,
                                  const std::array<std::int32_t, 3>& firstThree) {
  const Vec3d p0 = toDouble(positions_[static_cast<std::size_t>(firstThree[0])]);
  const Vec3d p1 = toDouble(positions_[static_cast<std::size_t>(firstThree[1])]);
  const Vec3d p2 = toDouble(positions_[static_cast<std::size_t>(firstThree[2])]);
  // positions_ are already transformed, so g is the geometric normal in the same frame as the
  // rotated stored normal.
  const Vec3d g = cross(difference(p1, p0), difference(p2, p0));
  const Vec3d n = toDouble(normal);
  const double d = n[0] * g[0] + n[1] * g[1] + n[2] * g[2];
  const double h = length(n) * length(g);
  // !(h > 0) also catches NaN, and zero when either vector vanishes, for example when the first
  // corners repeat; such facets count toward neither total.
  if (!(h > 0)) return;
  // Dot products within 1e-9 of perpendicular, relative to both lengths, count neither way.
  if (d > 1e-9 * h) ++model_.windingAgree;
  if (d < -1e-9 * h) ++model_.windingDisagree;
}

BinFace BinModelReader::faceTemplate(std::int32_t opcode, bool constantUv) const {
  BinFace face;
  face.opcode = opcode;
  // Only textured opcodes carry the current texture; the colour, normal factor and material come
  // from whatever the walk last read.
  face.texture = isTexturedFacetOpcode(opcode) ? texture_ : -1;
  face.colour = colour_;
  face.normalFactor = normalFactor_;
  face.constantUv = constantUv;
  // setFlags takes lit, shiny, cutout, transparent and twoSided in that order.
  switch (opcode) {
    case 14:
    case 30:
    case 52:
      setFlags(face, false, false, false, false, false);
      break;
    case 17:
    case 51:
      setFlags(face, false, false, true, false, true);
      break;
    case 41:
      setFlags(face, true, true, false, false, false);
      break;
    case 56:
      setFlags(face, true, false, true, false, true);
      break;
    case 64:
      // Opcode 64 takes its flags from the last material record: bit 0 lit, bit 1 shiny, bit 3
      // cutout, bit 2 transparent, and two-sided when bit 7 or bit 3 is set.
      if (hasMaterial_) {
        const auto& bit = material_.bit;
        setFlags(face, bit[0], bit[1], bit[3], bit[2], bit[7] || bit[3]);
        face.material = material_;
        face.hasMaterial = true;
      } else {
        setFlags(face, true, false, false, false, false);
      }
      break;
    default:  // untextured facets, 24 and 34
      setFlags(face, true, false, false, false, false);
      break;
  }
  return face;
}

// Appends the face with its corners reversed; more than four corners become
// a fan of triangles around corner 0.
void BinModelReader::emitFace(const BinFace& face, const std::vector<Corner>& corners) {
  const std::size_t k = corners.size();
  auto store = [&](std::initializer_list<std::size_t> order) {
    BinFace out = face;
    out.cornerCount = static_cast<std::int32_t>(order.size());
    std::size_t i = 0;
    for (std::size_t c : order) {
      out.vertices[i] = corners[c].position;
      out.uvs[i] = {corners[c].u, corners[c].v};
      ++i;
    }
    model_.faces.push_back(out);
  };
  // Five corners give the fan (2, 1, 0), (3, 2, 0), (4, 3, 0): k - 2 triangles, each reversed like
  // the smaller cases.
  if (k == 3) {
    store({2, 1, 0});
  } else if (k == 4) {
    store({3, 2, 1, 0});
  } else {
    for (std::size_t j = 1; j + 1 < k; ++j) store({j + 1, j, 0});
  }
}

void BinModelReader::readMaterial(std::int64_t o) {
  MaterialBlock block;
  block.flags = bytes_.int32At(o + 4);
  // Nine values in 16.16 fixed point at +8 to +40, so 65536 reads as 1.0.
  for (int i = 0; i < 9; ++i)
    block.value[static_cast<std::size_t>(i)] =
        static_cast<float>(bytes_.int32At(o + 8 + 4 * i)) / 65536.0f;
  const auto codeWord = static_cast<std::uint32_t>(bytes_.int32At(o + 44));
  block.code = static_cast<std::int32_t>(codeWord & 0xFFFFu);
  // The high half is scaled so that 0xFFFF gives exactly 1.0.
  block.fraction = static_cast<float>(codeWord >> 16) / 65535.0f;
  for (int i = 0; i < 14; ++i)
    block.bit[static_cast<std::size_t>(i)] = (static_cast<std::uint32_t>(block.flags) >> i) & 1u;
  // Each material record replaces the previous one and affects only opcode 64 faces read after it.
  material_ = block;
  hasMaterial_ = true;
}

// The model is simple only if it starts with opcode 20, every record before opcode 0 or the end is
// in the simple list, and every textured facet has at least three corners whose slots fall within
// the most recent vertex list's range. Records are scanned in file order without following jumps
// or calls, and any std::runtime_error while reading gives false.
bool BinModelReader::prescan() const {
  try {
    if (bytes_.int32At(0) != 20) return false;
    std::int64_t o = readBinRecord(bytes_, 0).size;
    bool haveList = false;
    std::int64_t first = 0, count = 0;
    while (o < bytes_.size()) {
      const BinRecord record = readBinRecord(bytes_, o);
      if (record.opcode == 0) break;
      if (!isSimpleModelOpcode(record.opcode)) return false;
      if (record.opcode == 2) {
        haveList = true;
        first = bytes_.int32At(o + 4);
        count = bytes_.int32At(o + 8);
      }
      if (isTexturedFacetOpcode(record.opcode)) {
        const std::int64_t n = bytes_.int32At(o + 4);
        if (n < 3 || !haveList) return false;
        for (std::int64_t i = 0; i < n; ++i) {
          // Textured corners lie 12 bytes apart, so the slot words sit at +24, +36, +48 and so on.
          const std::int64_t slot = bytes_.int32At(o + 24 + 12 * i);
          if (slot < first || slot >= first + count) return false;
        }
      }
      o += record.size;
    }
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// A facet stored with a zero normal gets one from the raw coordinates of its
// first three corners, when they all come from the last vertex list before it.
void BinModelReader::synthesiseFacetNormals() {
  try {
    bool haveList = false;
    std::int64_t listAt = 0, first = 0, count = 0;
    // Records are scanned in file order, not along jumps or sub-calls, so a facet uses whichever
    // vertex list precedes it in the file.
    for (std::int64_t o = 0; o < bytes_.size();) {
      const BinRecord record = readBinRecord(bytes_, o);
      const std::int32_t op = record.opcode;
      if (op == 0) break;
      if (op == 2) {
        haveList = true;
        listAt = o;
        first = bytes_.int32At(o + 4);
        count = bytes_.int32At(o + 8);
      } else if (isFacetOpcode(op) && haveList && bytes_.int32At(o + 4) > 2 &&
                 bytes_.int32At(o + 8) == 0 && bytes_.int32At(o + 12) == 0 &&
                 bytes_.int32At(o + 16) == 0) {
        std::array<Vec3d, 3> p{};
        bool inList = true;
        for (std::int64_t i = 0; i < 3 && inList; ++i) {
          const std::int64_t slot = bytes_.int32At(o + 24 + cornerStride(op) * i);
          inList = slot >= first && slot < first + count;
          if (!inList) break;
          // Raw integer coordinates are read straight from the list record, untransformed;
          // facetNormal applies the transform later, as it does for a stored normal.
          const std::int64_t at = listAt + 12 + 12 * (slot - first);
          p[static_cast<std::size_t>(i)] = {static_cast<double>(bytes_.int32At(at)),
                                            static_cast<double>(bytes_.int32At(at + 4)),
                                            static_cast<double>(bytes_.int32At(at + 8))};
        }
        const Vec3d n = cross(difference(p[1], p[0]), difference(p[2], p[0]));
        const double size = length(n);
        if (inList && size > 1e-9) {
          std::array<std::int32_t, 3> stored{};
          for (int k = 0; k < 3; ++k)
            stored[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(
                std::floor(n[static_cast<std::size_t>(k)] / size * 65536.0 + 0.5));
          // Keyed by record offset, the same key facetNormal uses to find it.
          repairedNormals_[o] = stored;
        }
      }
      o += record.size;
    }
  } catch (const std::runtime_error&) {
    // The repair is best effort: what was stored before the bad record stays.
  }
}

BinModel BinModelReader::finish() {
  // hasNormals becomes true when any vertex got a normal from a normal list; otherwise
  // model_.normals stays empty.
  for (bool has : hasNormal_) model_.hasNormals = model_.hasNormals || has;
  model_.positions.reserve(positions_.size());
  // Negating z mirrors positions into the right-handed frame. Normals and face normals get the
  // same single negation.
  for (const Vec3& p : positions_) model_.positions.push_back({p[0], p[1], -p[2]});
  if (model_.hasNormals) {
    model_.normals.reserve(vertexNormals_.size());
    for (const Vec3& n : vertexNormals_) model_.normals.push_back({n[0], n[1], -n[2]});
  }
  for (BinFace& face : model_.faces) {
    face.normal[2] = -face.normal[2];
    const auto& p = model_.positions[static_cast<std::size_t>(face.vertices[0])];
    // The plane distance is the dot product of the mirrored unit normal with the face's first
    // vertex, so a zero normal gives 0.
    face.planeDistance = face.normal[0] * p[0] + face.normal[1] * p[1] + face.normal[2] * p[2];
  }
  return std::move(model_);
}

}  // namespace fy
