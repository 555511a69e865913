#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/bin_model.h"
#include "game/bin_records.h"

namespace fy {

// The transform in force while walking: p -> matrix p + translation, with
// matrix in row order.
struct BinTransform {
  std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> translation{};
};

// m = current.m x local.m, t = current.m local.t + current.t.
BinTransform composeTransform(const BinTransform& current, const BinTransform& local);

// The rotation of a sub-call record from its three 16-bit angles: a roll by
// a2 about z, then a pitch by a1 about x, then a yaw by a3 about y.
std::array<float, 9> binCallMatrix(std::int32_t a1, std::int32_t a2, std::int32_t a3);

// The state of one plain (opcode 20) load. Create one per load; finish()
// moves the model out.
class BinModelReader {
 public:
  BinModelReader(const BinBytes& bytes, const FrameLookup& lookup);

  // Runs the pre-passes, the walk and finish.
  BinModel load();

  bool prescan() const;
  void synthesiseFacetNormals();
  void walk(std::int64_t offset, BinTransform transform, int depth);
  BinModel finish();

  std::int64_t jumpTarget(std::int64_t recordOffset, std::int32_t relative) const;

 private:
  using Vec3 = std::array<float, 3>;

  struct Corner {
    std::int32_t position;
    std::int32_t u;
    std::int32_t v;
  };

  // Per-record actions of the walk.
  void readVertexList(std::int64_t offset, const BinTransform& transform);
  void readNormalList(std::int64_t offset, const BinTransform& transform);
  void readTextureList(std::int64_t offset);
  void readScale(std::int64_t offset, BinTransform& transform);
  void readMaterial(std::int64_t offset);
  void readNormalStrength(std::int64_t offset);
  void subCall(std::int64_t offset, std::int32_t opcode, const BinTransform& transform, int depth);
  std::int32_t internTexture(const std::string& name);

  // Facets.
  void readFacet(std::int64_t offset, std::int32_t opcode, const BinTransform& transform);
  std::int32_t cornerPosition(std::int64_t offset, std::int64_t corner, std::int32_t slot) const;
  void collectCorners(std::int64_t offset, std::int32_t opcode, std::vector<Corner>& corners,
                      std::array<std::int32_t, 3>& firstThree, bool& constantUv) const;
  BinFace faceTemplate(std::int32_t opcode, bool constantUv) const;
  void emitFace(const BinFace& face, const std::vector<Corner>& corners);
  Vec3 facetNormal(std::int64_t offset, const BinTransform& transform, bool& zeroAfterRepair) const;
  void countWinding(const Vec3& normal, const std::array<std::int32_t, 3>& firstThree);

  // Charges per-element work against the model-size limit.
  void charge(std::int64_t elements, std::int64_t offset);

  BinBytes bytes_;
  const FrameLookup& lookup_;
  BinModel model_;

  std::vector<Vec3> positions_;
  std::vector<Vec3> vertexNormals_;
  std::vector<bool> hasNormal_;
  std::vector<std::int32_t> slots_;  // slot -> position index, -1 undefined

  std::unordered_map<std::string, std::int32_t> interned_;
  std::unordered_set<std::string> cycleFrameSet_;
  std::int32_t texture_ = -1;
  Vec3 colour_{1.0f, 1.0f, 1.0f};
  bool hasMaterial_ = false;
  MaterialBlock material_;
  float normalFactor_ = 1.0f;

  std::unordered_map<std::int64_t, std::array<std::int32_t, 3>> repairedNormals_;
  std::int64_t records_ = 0;
  std::int64_t elements_ = 0;
};

}  // namespace fy
