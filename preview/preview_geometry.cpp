/*
 * Turns a game model into the preview's vertex data and draw batches. buildFaceGroups validates
 * each face and expands it into triangles with per-vertex attributes, sorting faces into opaque,
 * cutout and blended lists; buildDrawLists then orders the first two by key and appends everything
 * into one shared vertex list whose batches index into it. modelBounds and terrainVertices feed
 * the same vertex format, and blendedDrawOrder sorts the blended batches by depth each frame.
 */
#include "preview/preview_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

using Float3 = std::array<float, 3>;

// Error messages share the prefix of the renderer entry point that reaches these checks.
const char* const kSetModel = "PreviewRenderer::setModel: ";

float length(const Float3& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void checkFace(const fy::BinFace& face, std::size_t index, std::size_t vertexCount) {
  if (face.cornerCount != 3 && face.cornerCount != 4)
    throw std::invalid_argument(kSetModel + std::string("face ") + std::to_string(index) + " has " +
                                std::to_string(face.cornerCount) + " corners");
  for (int j = 0; j < face.cornerCount; ++j) {
    const std::int32_t v = face.vertices[j];
    // The sign test comes before the unsigned cast so a negative index cannot wrap to a large
    // value.
    if (v < 0 || static_cast<std::size_t>(v) >= vertexCount)
      throw std::invalid_argument(kSetModel + std::string("face ") + std::to_string(index) +
                                  " corner " + std::to_string(j) + " uses vertex " +
                                  std::to_string(v) + " of " + std::to_string(vertexCount));
  }
}

// The stored normal when it has a length; else the winding's normal from
// the first three corners; else +Z. A face whose plane was zero after
// repair gets no normal at all.
Float3 faceNormal(const fy::BinFace& face, const fy::BinModel& model) {
  if (face.planeZeroAfterRepair) return {0.0f, 0.0f, 0.0f};
  // A stored normal is returned as is, without normalising.
  if (length(face.normal) > 1e-6f) return face.normal;
  const Float3& c0 = model.positions[face.vertices[0]];
  const Float3& c1 = model.positions[face.vertices[1]];
  const Float3& c2 = model.positions[face.vertices[2]];
  const Float3 a{c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
  const Float3 b{c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]};
  // Cross product of the two edges from corner 0; by the right-hand rule it points toward a viewer
  // who sees the corners counter-clockwise.
  const Float3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const float l = length(n);
  if (l > 1e-12f) return {n[0] / l, n[1] / l, n[2] / l};
  return {0.0f, 0.0f, 1.0f};
}

float uvUnit(std::int32_t raw) {
  // The raw value has 24 fractional bits: 16777216 gives 1.0 and 8388608 gives 0.5. The
  // int-to-double conversion and the power-of-two scale are exact in double, so the only rounding
  // is the final conversion to float.
  return static_cast<float>(static_cast<double>(raw) * 0x1p-24);
}

FaceGroup faceGroup(const fy::BinFace& face, const fy::BinModel& model, std::size_t textureCount) {
  FaceGroup group;
  // Any index outside the loaded textures, including negative ones, falls back to -1.
  group.textureIndex = face.texture >= 0 && static_cast<std::size_t>(face.texture) < textureCount
                           ? face.texture
                           : -1;
  // Cutout faces are always treated as two-sided.
  group.twoSided = face.twoSided || face.cutout;
  const Float3 normal = faceNormal(face, model);
  const Float3 colour = group.textureIndex == -1 ? face.colour : Float3{1.0f, 1.0f, 1.0f};
  std::array<PreviewVertex, 4> corners{};
  for (int j = 0; j < face.cornerCount; ++j) {
    const Float3& p = model.positions[face.vertices[j]];
    PreviewVertex& v = corners[j];
    std::copy(p.begin(), p.end(), v.position);
    v.uv[0] = uvUnit(face.uvs[j][0]);
    v.uv[1] = uvUnit(face.uvs[j][1]);
    std::copy(normal.begin(), normal.end(), v.normal);
    v.flags[0] = face.lit ? 1.0f : 0.0f;
    v.flags[1] = face.shiny ? 1.0f : 0.0f;
    std::copy(colour.begin(), colour.end(), v.colour);
    // A negative normal factor is clamped to zero.
    v.nrmFactor = std::max(0.0f, face.normalFactor);
    for (int k = 0; k < 3; ++k) group.centroid[k] += p[k];
  }
  // The centroid is the plain mean of the corners, used later as the blended sort key.
  for (int k = 0; k < 3; ++k) group.centroid[k] /= static_cast<float>(face.cornerCount);
  group.vertices = {corners[0], corners[1], corners[2]};
  // A quad becomes the triangles (0, 1, 2) and (0, 2, 3), keeping the corners' winding.
  if (face.cornerCount == 4)
    group.vertices.insert(group.vertices.end(), {corners[0], corners[2], corners[3]});
  return group;
}

std::vector<const FaceGroup*> sortedByKey(const std::vector<FaceGroup>& groups) {
  std::vector<const FaceGroup*> sorted;
  for (const FaceGroup& g : groups) sorted.push_back(&g);
  std::stable_sort(sorted.begin(), sorted.end(), [](const FaceGroup* a, const FaceGroup* b) {
    // One-sided groups come first; within a side, lower texture indices first, so untextured (-1)
    // faces lead.
    if (a->twoSided != b->twoSided) return !a->twoSided;
    return a->textureIndex < b->textureIndex;
  });
  return sorted;
}

void appendGroup(const FaceGroup& group, bool mergeable, DrawLists& lists,
                 std::vector<DrawBatch>& batches) {
  const int first = static_cast<int>(lists.vertices.size());
  const int count = static_cast<int>(group.vertices.size());
  lists.vertices.insert(lists.vertices.end(), group.vertices.begin(), group.vertices.end());
  // Merging only with the last batch works because the sort put equal keys next to each other and
  // their vertices were just appended contiguously. A merged batch keeps the centroid of its first
  // group.
  if (mergeable && !batches.empty() && batches.back().textureIndex == group.textureIndex &&
      batches.back().twoSided == group.twoSided) {
    batches.back().vertexCount += count;
    return;
  }
  DrawBatch batch;
  batch.firstVertex = first;
  batch.vertexCount = count;
  batch.textureIndex = group.textureIndex;
  batch.twoSided = group.twoSided;
  std::copy(group.centroid, group.centroid + 3, batch.centroid);
  batches.push_back(batch);
}

PreviewVertex terrainVertex(float x, float z, float u, float v) {
  // Terrain vertices face straight up, are lit and not shiny, white, with normal factor 1.
  return PreviewVertex{{x, 0.0f, z},       {u, v}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f},
                       {1.0f, 1.0f, 1.0f}, 1.0f};
}

}  // namespace

FaceGroups buildFaceGroups(const fy::BinModel& model, std::size_t textureCount) {
  FaceGroups groups;
  for (std::size_t i = 0; i < model.faces.size(); ++i) {
    const fy::BinFace& face = model.faces[i];
    checkFace(face, i, model.positions.size());
    FaceGroup group = faceGroup(face, model, textureCount);
    // A face flagged both transparent and cutout goes to the blended pass.
    if (face.transparent)
      groups.blended.push_back(std::move(group));
    else if (face.cutout)
      groups.cutout.push_back(std::move(group));
    else
      groups.opaque.push_back(std::move(group));
  }
  return groups;
}

DrawLists buildDrawLists(const FaceGroups& groups) {
  DrawLists lists;
  // All three passes append to the same vertex list, so every batch's firstVertex indexes that one
  // buffer.
  for (const FaceGroup* g : sortedByKey(groups.opaque)) appendGroup(*g, true, lists, lists.opaque);
  for (const FaceGroup* g : sortedByKey(groups.cutout)) appendGroup(*g, true, lists, lists.cutout);
  // Blended groups are never merged, so each batch keeps its own centroid for depth sorting.
  for (const FaceGroup& g : groups.blended) appendGroup(g, false, lists, lists.blended);
  return lists;
}

void modelBounds(const fy::BinModel& model, Vec3f& min, Vec3f& max) {
  min = {0.0f, 0.0f, 0.0f};
  max = {0.0f, 0.0f, 0.0f};
  if (model.positions.empty()) return;
  min = model.positions.front();
  max = model.positions.front();
  for (const auto& p : model.positions)
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], p[k]);
      max[k] = std::max(max[k], p[k]);
    }
}

std::vector<PreviewVertex> terrainVertices(bool rawArt) {
  // RAW art is 32 texels a side: keep the samples half a texel inside it.
  const float lo = rawArt ? 0.03125f : 0.0f;
  const float hi = rawArt ? 0.96875f : 1.0f;
  std::vector<PreviewVertex> vertices;
  vertices.reserve(384);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // j steps along x and i along z, so the patch covers 0 to 256 on both axes.
      const float x0 = 32.0f * static_cast<float>(j), z0 = 32.0f * static_cast<float>(i);
      const float x1 = x0 + 32.0f, z1 = z0 + 32.0f;
      vertices.insert(vertices.end(),
                      {terrainVertex(x0, z0, lo, lo), terrainVertex(x0, z1, lo, hi),
                       terrainVertex(x1, z1, hi, hi), terrainVertex(x0, z0, lo, lo),
                       terrainVertex(x1, z1, hi, hi), terrainVertex(x1, z0, hi, lo)});
    }
  return vertices;
}

std::vector<std::size_t> blendedDrawOrder(const std::vector<DrawBatch>& blended,
                                          const Mat4f& view) {
  // View-space z of each centroid; a NaN (from a broken camera) sorts first
  // so that the comparison stays a strict weak order.
  std::vector<float> depth;
  depth.reserve(blended.size());
  for (const DrawBatch& b : blended) {
    const float* c = b.centroid;
    // Indices 2, 6, 10 and 14 are row 2 of the column-major view, the view-space z. The camera
    // looks down -z, so farther points are more negative and sort first: a centroid at -10 draws
    // before one at -2.
    const float z = view[2] * c[0] + view[6] * c[1] + view[10] * c[2] + view[14];
    depth.push_back(std::isnan(z) ? -std::numeric_limits<float>::infinity() : z);
  }
  std::vector<std::size_t> order(blended.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&depth](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
  return order;
}
