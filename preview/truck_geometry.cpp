/*
 * Builds the truck renderer's vertex buffer and draw list from the scene's parts.
 * buildTruckGeometry walks the parts in order, and each part's positions go to world space and
 * into one shared bounds. Each face is checked and given a TruckBatch by faceBatch.
 * appendFaceVertices expands the face to one or two triangles, and its batch is merged into the
 * previous one when canMerge allows. When any part vertex exists, a ground square sized from the
 * bounds is appended after all part vertices.
 */
#include "preview/truck_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "preview/truck_flat_colour.h"
#include "preview/truck_part_frame.h"

namespace {

// For example, a raw coordinate of 8388608 (2^23) becomes 0.5.
constexpr float kUvScale = 1.0f / 16777216.0f;  // raw texture coordinates: 2^24 = 1.0

std::string faceLabel(std::size_t part, std::size_t face) {
  return "TruckRenderer::setScene: part " + std::to_string(part) + " face " + std::to_string(face);
}

void checkFace(const fy::BinModel& model, const fy::BinFace& face, std::size_t part,
               std::size_t index) {
  // Only triangles and quads can be expanded. Vertex indices are checked here so the later lookups
  // in world and normals stay inside positions.
  if (face.cornerCount != 3 && face.cornerCount != 4)
    throw std::invalid_argument(faceLabel(part, index) + " has " +
                                std::to_string(face.cornerCount) + " corners");
  // The comparison is done in 64 bits so a large positions size cannot wrap the int32 index check.
  const auto count = static_cast<std::int64_t>(model.positions.size());
  for (int k = 0; k < face.cornerCount; ++k) {
    const std::int32_t vertex = face.vertices[k];
    if (vertex < 0 || vertex >= count)
      throw std::invalid_argument(faceLabel(part, index) + " corner " + std::to_string(k) +
                                  " uses vertex " + std::to_string(vertex) + " of " +
                                  std::to_string(count));
  }
}

float length3(const std::array<float, 3>& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Equal as numbers: a NaN never matches.
bool sameMaterial(const fy::MaterialBlock& a, const fy::MaterialBlock& b) {
  // A material with a NaN field therefore never merges, not even with an identical one.
  return a.flags == b.flags && a.value == b.value && a.code == b.code && a.fraction == b.fraction;
}

bool canMerge(const TruckBatch& last, const TruckBatch& next) {
  // Only opaque and cutout batches merge; blended ones are drawn one by one, and plane-tested ones
  // each carry their own plane.
  if (next.drawClass != 0 && next.drawClass != 1) return false;
  if (next.cullMode == 3) return false;
  if (last.drawClass != next.drawClass || last.part != next.part ||
      last.textureIndex != next.textureIndex || last.cullMode != next.cullMode ||
      last.cutout != next.cutout || last.hasMaterial != next.hasMaterial)
    return false;
  if (next.hasMaterial && !sameMaterial(last.material, next.material)) return false;
  // Equal state is not enough: the new vertices must follow on directly.
  return last.firstVertex + last.vertexCount == next.firstVertex;
}

struct Bounds {
  bool set = false;
  Vec3f min{};
  Vec3f max{};

  void extend(const Vec3f& p) {
    for (int a = 0; a < 3; ++a) {
      // The first point sets both min and max.
      min[a] = set ? std::min(min[a], p[a]) : p[a];
      max[a] = set ? std::max(max[a], p[a]) : p[a];
    }
    set = true;
  }
};

// Culling, cutout, material and class of one face, before its vertices.
TruckBatch faceBatch(const TruckRenderer::Part& part, std::size_t partIndex,
                     const fy::BinFace& face, int textureIndex, int defaultCull,
                     std::vector<std::optional<fw::Image>>& rgbaCache) {
  const fy::BinModel& model = part.model;
  TruckBatch batch;
  batch.part = partIndex;
  batch.textureIndex = textureIndex;
  batch.cullMode = defaultCull;
  // Material bit 7 turns culling off outright; otherwise a simple model's opcode 5 or 25 faces are
  // plane-tested with tolerance.
  if (face.hasMaterial && face.material.bit[7]) {
    batch.cullMode = 0;
  } else if (model.simple && (face.opcode == 5 || face.opcode == 25)) {
    batch.cullMode = 3;
    batch.planeTolerance = true;
  }
  if (batch.cullMode == 3) {
    batch.plane = {face.normal[0], face.normal[1], face.normal[2], face.planeDistance};
    batch.skipPlaneTest = face.planeZeroAfterRepair;
  }
  batch.cutout = face.cutout || (face.hasMaterial && face.material.bit[3]);
  batch.material = face.material;
  batch.hasMaterial = face.hasMaterial;

  // A face with constant texture coordinates and a texture is sampled once. The RGBA form is
  // cached per texture slot, so each image is converted once per part. An empty colour image
  // caches an empty Image, which samples as opaque white.
  if (face.constantUv && textureIndex >= 0) {
    std::optional<fw::Image>& rgba = rgbaCache[static_cast<std::size_t>(textureIndex)];
    if (!rgba) {
      const fw::Image& colour = part.textures[static_cast<std::size_t>(textureIndex)].colour;
      rgba = colour.pixels.empty() ? fw::Image() : fw::toRgba(colour);
    }
    const std::array<float, 4> sample = sampleFlatColour(*rgba, face.uvs[0][0], face.uvs[0][1]);
    // Zero coverage, where every tap is below alpha 128, falls through to the usual classes.
    if (sample[3] > 0.0f) {
      batch.drawClass = 4;
      batch.flatColour = {sample[0], sample[1], sample[2]};
      batch.flatAlpha = sample[3];
      batch.cutout = false;
      batch.hasMaterial = false;
      return batch;
    }
  }

  // Bit 2 defers the batch (class 2), additive when bit 4 is set too. Bit 4 alone blends
  // additively in place (class 3). Otherwise transparent faces defer, cutouts are class 1 and the
  // rest are opaque.
  if (face.hasMaterial && face.material.bit[2]) {
    batch.drawClass = 2;
    batch.additive = face.material.bit[4];
  } else if (face.hasMaterial && face.material.bit[4]) {
    batch.drawClass = 3;
    batch.additive = true;
  } else {
    batch.drawClass = face.transparent ? 2 : batch.cutout ? 1 : 0;
  }
  return batch;
}

void appendFaceVertices(const TruckRenderer::Part& part, const TruckPartFrame& frame,
                        const std::vector<Vec3f>& world, const fy::BinFace& face, int textureIndex,
                        std::vector<TruckVertex>& out) {
  const fy::BinModel& model = part.model;
  const bool shiny = isShinyFace(model, face);
  const bool reflective = part.reflective && shiny;
  std::array<float, 3> baseNormal{0.0f, 0.0f, 1.0f};
  // A repaired zero plane gives a zero normal; a near-zero stored normal falls back to +Z.
  if (face.planeZeroAfterRepair)
    baseNormal = {0.0f, 0.0f, 0.0f};
  else if (length3(face.normal) > 1e-6f)
    baseNormal = face.normal;
  // Textured faces take white so the texture alone sets their colour.
  const std::array<float, 3> colour =
      textureIndex < 0 ? face.colour : std::array<float, 3>{1.0f, 1.0f, 1.0f};

  TruckVertex corners[4];
  for (int k = 0; k < face.cornerCount; ++k) {
    const auto vertex = static_cast<std::size_t>(face.vertices[k]);
    std::array<float, 3> normal = baseNormal;
    // Per-vertex normals are used only for shiny faces, and only with an in-range index and a
    // non-zero normal.
    if (shiny && vertex < model.normals.size() && length3(model.normals[vertex]) > 1e-6f)
      normal = model.normals[vertex];
    normal = transformNormal(frame, normal);
    TruckVertex& v = corners[k];
    for (int a = 0; a < 3; ++a) {
      v.position[a] = world[vertex][a];
      v.normal[a] = normal[a];
      v.colour[a] = colour[a];
    }
    v.uv[0] = static_cast<float>(face.uvs[k][0]) * kUvScale;
    v.uv[1] = static_cast<float>(face.uvs[k][1]) * kUvScale;
    v.flags[0] = face.lit ? 1.0f : 0.0f;
    v.flags[1] = shiny ? 1.0f : 0.0f;
    v.flags[2] = reflective ? 1.0f : 0.0f;
    v.flags[3] = std::max(0.0f, face.normalFactor);
  }
  // A quad splits into 0-1-2 and 0-2-3, which keeps its winding for the cull modes.
  for (int k : {0, 1, 2}) out.push_back(corners[k]);
  if (face.cornerCount == 4)
    for (int k : {0, 2, 3}) out.push_back(corners[k]);
}

void appendPart(const TruckRenderer::Part& part, std::size_t partIndex, TruckGeometry& geometry,
                Bounds& bounds) {
  const fy::BinModel& model = part.model;
  const int defaultCull = defaultTruckCullMode(model);
  const TruckPartFrame frame = truckPartFrame(part.transform);
  std::vector<Vec3f> world;
  world.reserve(model.positions.size());
  for (const std::array<float, 3>& p : model.positions) {
    world.push_back(transformPoint(part.transform, p));
    bounds.extend(world.back());
  }
  // One lazily filled RGBA slot for each texture of this part.
  std::vector<std::optional<fw::Image>> rgbaCache(part.textures.size());

  for (std::size_t j = 0; j < model.faces.size(); ++j) {
    const fy::BinFace& face = model.faces[j];
    checkFace(model, face, partIndex, j);
    // A face texture index outside the part's list is drawn untextured.
    const int textureIndex =
        face.texture >= 0 && static_cast<std::size_t>(face.texture) < part.textures.size()
            ? face.texture
            : -1;
    TruckBatch batch = faceBatch(part, partIndex, face, textureIndex, defaultCull, rgbaCache);
    batch.firstVertex = static_cast<int>(geometry.vertices.size());
    appendFaceVertices(part, frame, world, face, textureIndex, geometry.vertices);
    batch.vertexCount = static_cast<int>(geometry.vertices.size()) - batch.firstVertex;
    // Each batch's firstVertex is the buffer size before its face, so consecutive faces with equal
    // state join into one run.
    if (!geometry.batches.empty() && canMerge(geometry.batches.back(), batch))
      geometry.batches.back().vertexCount += batch.vertexCount;
    else
      geometry.batches.push_back(batch);
  }
}

// The field order follows TruckVertex: position, uv, up normal, flags lit with normal factor 1,
// and white colour.
TruckVertex groundVertex(float x, float y, float z) {
  return TruckVertex{
      {x, y, z}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
}

// A square three times the truck's larger horizontal extent on each side of
// its centre, at the bottom of the bounds, counter-clockwise seen from above.
void appendGroundSquare(TruckGeometry& geometry) {
  const Vec3f& lo = geometry.boundsMin;
  const Vec3f& hi = geometry.boundsMax;
  // The extent is at least 1, so a point-like truck still gets ground 3 units each way. For x
  // -2..2 and z -5..5 it gives e = 30, a 60-unit square.
  const float e = 3.0f * std::max({hi[0] - lo[0], hi[2] - lo[2], 1.0f});
  const float cx = (lo[0] + hi[0]) / 2.0f;
  const float cz = (lo[2] + hi[2]) / 2.0f;
  const float y = lo[1];
  const float corners[6][2] = {{cx - e, cz - e}, {cx - e, cz + e}, {cx + e, cz + e},
                               {cx - e, cz - e}, {cx + e, cz + e}, {cx + e, cz - e}};
  for (const auto& c : corners) geometry.vertices.push_back(groundVertex(c[0], y, c[1]));
}

}  // namespace

bool isShinyFace(const fy::BinModel& model, const fy::BinFace& face) {
  return face.shiny && model.hasNormals;
}

int defaultTruckCullMode(const fy::BinModel& model) {
  if (!model.simple) return 3;
  return model.windingAgree < model.windingDisagree ? 2 : 1;
}

TruckGeometry buildTruckGeometry(const std::vector<TruckRenderer::Part>& parts) {
  TruckGeometry geometry;
  Bounds bounds;
  for (std::size_t i = 0; i < parts.size(); ++i) appendPart(parts[i], i, geometry, bounds);
  // Counted before the ground is appended, so drawing starts the ground at this offset.
  geometry.partVertexCount = static_cast<int>(geometry.vertices.size());
  geometry.hasGeometry = geometry.partVertexCount > 0;
  // Without any part vertex the bounds stay zero and no ground is added.
  if (geometry.hasGeometry) {
    geometry.boundsMin = bounds.min;
    geometry.boundsMax = bounds.max;
    appendGroundSquare(geometry);
  }
  return geometry;
}
