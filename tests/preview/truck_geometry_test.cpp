/*
 * Tests the CPU side of the truck preview. buildTruckGeometry turns parts, each a BinModel with a
 * 4x4 transform, into world-space triangle vertices, bounds, a ground square and draw batches.
 * Each batch's culling, class and blending come from face and material flags. Bad faces throw
 * std::invalid_argument naming the part, face and corner. The sampling, normal-frame, plane-test,
 * material and strip helpers are also called directly with small hand-worked numbers, using
 * fixtures from trucktest.
 */
#include "preview/truck_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "preview/truck_batch.h"
#include "preview/truck_flat_colour.h"
#include "preview/truck_material_params.h"
#include "preview/truck_part_frame.h"
#include "preview/truck_strips.h"
#include "tests/message_of.h"
#include "tests/preview/truck_test_scene.h"

namespace {

using namespace trucktest;

// One part holding the test square, the (-1, -1)-(1, 1) quad at z 0, placed by the given transform
// (no offset by default).
std::vector<TruckRenderer::Part> oneSquare(std::array<float, 16> transform = translation(0, 0, 0)) {
  std::vector<TruckRenderer::Part> parts;
  parts.push_back(part(squareModel(), transform));
  return parts;
}

TEST(TruckGeometry, PlacesThePartAndAddsTheGroundSquareBelowIt) {
  const TruckGeometry g = buildTruckGeometry(oneSquare(translation(10, 2, -4)));
  ASSERT_TRUE(g.hasGeometry);
  // The square's two triangles give 6 vertices, and the ground square adds another 6, for 12 in
  // all.
  EXPECT_EQ(g.partVertexCount, 6);
  ASSERT_EQ(g.vertices.size(), 12u);
  EXPECT_EQ(g.boundsMin, (Vec3f{9, 1, -4}));
  EXPECT_EQ(g.boundsMax, (Vec3f{11, 3, -4}));
  // Triangles (0, 1, 2) and (0, 2, 3) of the square, in world space.
  EXPECT_EQ(g.vertices[3].position[0], 9.0f);
  EXPECT_EQ(g.vertices[5].position[1], 3.0f);
  // Ground: 3 x the larger horizontal extent (at least 1) around the centre,
  // at the lowest point.
  const TruckVertex& ground = g.vertices[6];
  // Horizontal extents are 2 in x and 0 in z, so the larger is 2; three times that is 6 on each
  // side of the centre (10, -4), at the lowest y, 1.
  EXPECT_EQ(ground.position[0], 10.0f - 6.0f);
  EXPECT_EQ(ground.position[1], 1.0f);
  EXPECT_EQ(ground.position[2], -4.0f - 6.0f);
  EXPECT_EQ(ground.normal[1], 1.0f);
  EXPECT_EQ(ground.flags[0], 1.0f);
  EXPECT_EQ(ground.flags[3], 1.0f);
  // The ground adds vertices but no batch, so the one batch holds only the square's 6; a simple
  // model with opcode 1 culls with mode 1.
  ASSERT_EQ(g.batches.size(), 1u);
  EXPECT_EQ(g.batches[0].cullMode, 1);
  EXPECT_EQ(g.batches[0].vertexCount, 6);
}

TEST(TruckGeometry, PartsWithoutFacesGiveNoGeometryNoBoundsAndNoGround) {
  std::vector<TruckRenderer::Part> parts = oneSquare(translation(5, 5, 5));
  parts[0].model.faces.clear();
  const TruckGeometry g = buildTruckGeometry(parts);
  // With no faces there are no vertices, so the ground is skipped too and the bounds stay at zero
  // rather than at the part's translation.
  EXPECT_FALSE(g.hasGeometry);
  EXPECT_TRUE(g.vertices.empty());
  EXPECT_EQ(g.boundsMin, (Vec3f{0, 0, 0}));
  EXPECT_EQ(g.boundsMax, (Vec3f{0, 0, 0}));
}

TEST(TruckGeometry, RejectsBadCornerCountsAndVertexIndices) {
  std::vector<TruckRenderer::Part> parts = oneSquare();
  parts.push_back(part(squareModel(), translation(0, 0, 0)));
  parts[1].model.faces.push_back(face({0, 1, 2}));
  // The message names the second part and its second face, both zero-based, and the bad count.
  parts[1].model.faces[1].cornerCount = 5;
  EXPECT_EQ(fwtest::messageOf<std::invalid_argument>([&] { buildTruckGeometry(parts); }),
            "TruckRenderer::setScene: part 1 face 1 has 5 corners");
  // Corner 2 (zero-based) refers to vertex 4 of a 4-vertex model, one past the end; the message
  // gives both the index and the vertex count.
  parts[1].model.faces[1] = face({0, 1, 4});
  EXPECT_EQ(fwtest::messageOf<std::invalid_argument>([&] { buildTruckGeometry(parts); }),
            "TruckRenderer::setScene: part 1 face 1 corner 2 uses vertex 4 of 4");
}

// Expected layout: the square's 6 vertices plus the matching triangle make 9 in batch 0. The two
// transparent triangles take batches 1 and 2 even though they are identical. The two material
// triangles start at 15 and 18 because their NaN value stops them from comparing equal.
TEST(TruckGeometry, MergesNeighbouringFacesOnlyWhenTheyMatch) {
  std::vector<TruckRenderer::Part> parts = oneSquare();
  fy::BinModel& model = parts[0].model;
  model.faces.push_back(face({0, 1, 2}));  // merges with the square
  model.faces.push_back(face({0, 1, 2}));
  model.faces.back().transparent = true;  // blended: its own batch
  model.faces.push_back(face({0, 1, 2}));
  model.faces.back().transparent = true;  // never merges with its neighbour
  fy::BinFace withMaterial = face({0, 1, 2});
  withMaterial.hasMaterial = true;
  withMaterial.material.value[0] = std::numeric_limits<float>::quiet_NaN();
  model.faces.push_back(withMaterial);
  model.faces.push_back(withMaterial);  // a NaN never compares equal
  const TruckGeometry g = buildTruckGeometry(parts);
  ASSERT_EQ(g.batches.size(), 5u);
  EXPECT_EQ(g.batches[0].vertexCount, 9);
  EXPECT_EQ(g.batches[1].drawClass, 2);
  EXPECT_EQ(g.batches[2].drawClass, 2);
  EXPECT_EQ(g.batches[3].firstVertex, 15);
  EXPECT_EQ(g.batches[4].firstVertex, 18);
}

// Inputs come first (model simple flag, face opcode, material bits to set, face transparent and
// cutout flags), followed by the expected batch cullMode, drawClass, additive, planeTolerance and
// cutout.
struct FaceCase {
  const char* name;
  bool simple;
  int opcode;
  std::vector<int> materialBits;  // empty: no material
  bool transparent;
  bool cutout;
  int cullMode, drawClass;
  bool additive, planeTolerance, batchCutout;
};

// The table's mapping: a model that is not simple, or opcode 5, gives cull mode 3, and opcode 5
// alone adds planeTolerance. Opcode 25 with material bit 7 gives mode 0. Material bit 3 behaves
// like a cutout face (class 1), and bit 2 like a transparent face (class 2). Bit 4 alone gives
// additive class 3, while bits 2 and 4 together stay class 2 but additive.
TEST(TruckGeometry, CullingAndClassFollowFaceAndMaterial) {
  const FaceCase cases[] = {
      {"plain", true, 1, {}, false, false, 1, 0, false, false, false},
      {"not simple", false, 1, {}, false, false, 3, 0, false, false, false},
      {"opcode 5", true, 5, {}, false, false, 3, 0, false, true, false},
      {"opcode 25 two-sided", true, 25, {7}, false, false, 0, 0, false, false, false},
      {"transparent", true, 1, {}, true, false, 1, 2, false, false, false},
      {"cutout", true, 1, {}, false, true, 1, 1, false, false, true},
      {"material cutout", true, 1, {3}, false, false, 1, 1, false, false, true},
      {"material blend", true, 1, {2}, false, false, 1, 2, false, false, false},
      {"material additive blend", true, 1, {2, 4}, false, false, 1, 2, true, false, false},
      {"material additive", true, 1, {4}, true, false, 1, 3, true, false, false},
  };
  for (const FaceCase& c : cases) {
    // Each case starts from a fresh square so flags set by one case never leak into the next.
    std::vector<TruckRenderer::Part> parts = oneSquare();
    parts[0].model.simple = c.simple;
    fy::BinFace& f = parts[0].model.faces[0];
    f.opcode = c.opcode;
    f.transparent = c.transparent;
    f.cutout = c.cutout;
    // hasMaterial is set only when the case lists bits, so an empty list also leaves the material
    // flags unused.
    f.hasMaterial = !c.materialBits.empty();
    for (int bit : c.materialBits) f.material.bit[bit] = true;
    const TruckBatch b = buildTruckGeometry(parts).batches.at(0);
    EXPECT_EQ(b.cullMode, c.cullMode) << c.name;
    EXPECT_EQ(b.drawClass, c.drawClass) << c.name;
    EXPECT_EQ(b.additive, c.additive) << c.name;
    EXPECT_EQ(b.planeTolerance, c.planeTolerance) << c.name;
    EXPECT_EQ(b.cutout, c.batchCutout) << c.name;
  }
}

// A face that is constant-UV, transparent and has a material draws as class 4 with one colour
// sampled from texture 0. squareModel(0) gives the face that texture.
TEST(TruckGeometry, GlassTakesTheFlatColourUnlessTheTexelIsTransparent) {
  std::vector<TruckRenderer::Part> parts;
  parts.push_back(part(squareModel(0), translation(0, 0, 0)));
  fy::BinFace& f = parts[0].model.faces[0];
  f.constantUv = true;
  f.transparent = true;
  f.hasMaterial = true;
  // An empty image samples as opaque white.
  TruckBatch b = buildTruckGeometry(parts).batches.at(0);
  EXPECT_EQ(b.drawClass, 4);
  EXPECT_EQ(b.flatColour, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(b.flatAlpha, 1.0f);
  // Taking the flat colour drops the material from the batch.
  EXPECT_FALSE(b.hasMaterial);
  // A fully transparent texture covers nothing: the ordinary rules apply.
  parts[0].textures[0].colour = solid(4, 4, {0, 255, 0, 0});
  b = buildTruckGeometry(parts).batches.at(0);
  EXPECT_EQ(b.drawClass, 2);
  EXPECT_TRUE(b.hasMaterial);
  // A half-covered texture gives its colour unscaled by the coverage.
  parts[0].textures[0].colour = solid(4, 4, {0, 200, 0, 128});
  b = buildTruckGeometry(parts).batches.at(0);
  EXPECT_EQ(b.drawClass, 4);
  // Alpha 128 still counts as covered; the green stays 200/255 rather than being scaled by
  // 128/255, and flatAlpha is 1.
  EXPECT_NEAR(b.flatColour[1], 200.0f / 255.0f, 1e-6);
  EXPECT_EQ(b.flatAlpha, 1.0f);
}

TEST(TruckGeometry, SamplesFlatColourBilinearlyAmongOpaqueTexels) {
  fw::Image image = solid(2, 1, {255, 0, 0, 255});
  // Left texel opaque red, right texel opaque blue.
  image.at(1, 0, 0) = 0;
  image.at(1, 0, 2) = 255;
  const std::int32_t half = 1 << 23;  // the middle: half of each texel, 127.5 truncated
  std::array<float, 4> s = sampleFlatColour(image, half, half);
  EXPECT_NEAR(s[0], 127.0f / 255.0f, 1e-6);
  EXPECT_NEAR(s[2], 127.0f / 255.0f, 1e-6);
  EXPECT_EQ(s[3], 1.0f);
  image.at(1, 0, 3) = 127;  // the right texel no longer counts
  // Only the left texel's half weight remains. Red keeps 127/255, blue drops to 0, and alpha
  // becomes that same half share rather than 1.
  s = sampleFlatColour(image, half, half);
  EXPECT_NEAR(s[0], 127.0f / 255.0f, 1e-6);
  EXPECT_EQ(s[2], 0.0f);
  EXPECT_NEAR(s[3], 127.0f / 255.0f, 1e-6);
  // Far outside the image the edge texel is clamped to.
  s = sampleFlatColour(image, -(1 << 30), 0);
  EXPECT_EQ(s[0], 1.0f);
}

TEST(TruckGeometry, NormalsFollowTheInverseTransposeAndASingularMatrixItself) {
  // Scaling x by 2 tilts a 45-degree normal towards y.
  const std::array<float, 16> scaled = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float r = std::sqrt(0.5f);
  const Vec3f tilted = transformNormal(truckPartFrame(scaled), {r, r, 0});
  // The inverse transpose of diag(2, 1, 1) is diag(0.5, 1, 1), which sends (r, r, 0) to (r/2, r);
  // normalised, that is (1, 2)/sqrt(5).
  EXPECT_NEAR(tilted[0], 1.0f / std::sqrt(5.0f), 1e-6);
  EXPECT_NEAR(tilted[1], 2.0f / std::sqrt(5.0f), 1e-6);
  const std::array<float, 16> flat = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // A zero z scale makes the matrix singular, so the normal goes through the matrix itself: (2r,
  // r) normalises to (2, 1)/sqrt(5).
  const Vec3f squashed = transformNormal(truckPartFrame(flat), {r, r, 0});
  EXPECT_NEAR(squashed[0], 2.0f / std::sqrt(5.0f), 1e-6);
  EXPECT_NEAR(squashed[1], 1.0f / std::sqrt(5.0f), 1e-6);
  // A zero normal comes back as zero rather than as the result of dividing by a zero length.
  EXPECT_EQ(transformNormal(truckPartFrame(scaled), {0, 0, 0}), (Vec3f{0, 0, 0}));
  // The eye in the part's frame undoes the transform.
  std::array<float, 16> moved = scaled;
  moved[12] = 4;
  // The transform scales x by 2 and moves it by 4, so world x 6 maps back to (6 - 4) / 2 = 1.
  EXPECT_EQ(toPartFrame(truckPartFrame(moved), {6, 1, 1}), (Vec3f{1, 1, 1}));
}

TEST(TruckGeometry, PlaneTestSkipsFacesSeenFromBehindAndNearlyEdgeOn) {
  TruckBatch b;
  b.cullMode = 3;
  b.plane = {0, 0, 1, 0};
  // The plane is z = 0 facing +z. An eye at z 1 is in front; an eye at z -1 is behind and hides
  // the batch.
  EXPECT_FALSE(batchHiddenByPlane(b, {10, 0, 1}));
  EXPECT_TRUE(batchHiddenByPlane(b, {0, 0, -1}));
  b.planeTolerance = true;  // 1 <= 0.125 x (0 + 0 + 1) fails, 1 <= 0.125 x 10 holds
  EXPECT_FALSE(batchHiddenByPlane(b, {0, 0, 1}));
  b.plane = {0.6f, 0, 0.8f, 0};
  // The distance is 0.6 x -8 + 0.8 x 6.5 = 0.4, and 0.125 x (8 + 0 + 6.5) = 1.8125. Since 0.4 <=
  // 1.8125, the face counts as nearly edge-on and is hidden.
  EXPECT_TRUE(batchHiddenByPlane(b, {-8, 0, 6.5f}));
  // An eye with a NaN coordinate counts as hidden.
  EXPECT_TRUE(batchHiddenByPlane(b, {std::nanf(""), 0, 1}));
  b.skipPlaneTest = true;
  // skipPlaneTest overrides the test even for an eye plainly behind the plane.
  EXPECT_FALSE(batchHiddenByPlane(b, {0, 0, -1}));
}

TEST(TruckGeometry, MaterialParamsAndFresnelDefaults) {
  TruckBatch b;
  // Without a material, baseAlpha is -1, specular power 8, and reflectivity 0.35 or 0 depending on
  // the third argument.
  EXPECT_EQ(materialParams(b).baseAlpha, -1.0f);
  EXPECT_EQ(specPowerFor(b, true), 8.0f);
  EXPECT_EQ(reflectivityFor(b, true, true), 0.35f);
  EXPECT_EQ(reflectivityFor(b, true, false), 0.0f);
  b.hasMaterial = true;
  b.material.value = {0.7f, 0.2f, 0.0f, 0.25f, 16.0f, 0.5f, 0.1f, 0.2f, 0.3f};
  b.material.code = 51;
  for (int bit : {2, 5, 6, 10, 11}) b.material.bit[bit] = true;
  const MaterialParams m = materialParams(b);
  // Expected values are read from value: baseAlpha from index 3, specular power from 4,
  // reflectivity from 0, and tint from 6 to 8. fresnelStrength 0.9 is 1 minus the bias 0.1.
  EXPECT_EQ(m.baseAlpha, 0.25f);
  EXPECT_EQ(m.fresnelBias, 0.1f);
  EXPECT_EQ(m.fresnelStrength, 0.9f);
  EXPECT_EQ(m.tint, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
  EXPECT_FLOAT_EQ(m.alphaRef, 0.2f);
  EXPECT_EQ(m.emissive, 0.0f);  // bit 9 clear
  EXPECT_EQ(specPowerFor(b, false), 16.0f);
  EXPECT_EQ(reflectivityFor(b, true, true), 0.7f);
}

// Builds a strip with a fixed half width of 0.5, so each quad is 1 unit wide.
fy::TruckStrip strip(Vec3f a, Vec3f b, int vertical, int kind, bool shock, int group) {
  fy::TruckStrip s;
  s.a = a;
  s.b = b;
  s.halfWidth = 0.5f;
  s.vertical = vertical;
  s.kind = kind;
  s.shock = shock;
  s.group = group;
  return s;
}

TEST(TruckStrips, RibbonsWidenAcrossTheLineToTheEye) {
  // An axle bar widens across the eye line in the XY plane; a shock seen
  // from +X widens in z.
  const fy::TruckStrip bar = strip({-1, 0, 0}, {1, 0, 0}, 0, 11, false, 0);
  // The bar runs along x and the eye lies in the XZ plane, so the offset perpendicular to both is
  // along y, by the half width 0.5.
  std::array<Vec3f, 4> q = fy::stripQuad(bar, {}, {11, 0, 7});
  EXPECT_EQ(q[0], (Vec3f{-1, -0.5f, 0}));
  EXPECT_EQ(q[2], (Vec3f{1, 0.5f, 0}));
  const fy::TruckStrip shock = strip({0, 0, 0}, {0, 2, 0}, 1, 19, true, 0);
  // A vertical shock along y, seen from +x, widens along z.
  q = fy::stripQuad(shock, {}, {5, 0, 0});
  EXPECT_EQ(q[0], (Vec3f{0, 0, -0.5f}));
  EXPECT_EQ(q[3], (Vec3f{0, 2, -0.5f}));
  // The eye on the reference point gives no width.
  q = fy::stripQuad(shock, {}, {0, 0, 0});
  EXPECT_EQ(q[0], q[1]);
}

TEST(TruckStrips, ListsFollowGroupOrderAndUseTheGroupsLastStrip) {
  const std::vector<fy::TruckStrip> strips = {
      strip({0, 0, 0}, {0, 1, 0}, 0, 11, false, 2),
      strip({5, 0, 0}, {5, 1, 0}, 1, 19, true, 1),
      strip({0, 0, 0}, {2, 0, 0}, 0, 11, false, 2),
  };
  // Each strip becomes 6 vertices: two axle bars give 12 and one shock gives 6. The bar's u runs
  // from 4/256 to 250/256.
  const StripLists lists = buildStripLists(strips, {0, 0, 10});
  ASSERT_EQ(lists.axleBars.size(), 12u);
  ASSERT_EQ(lists.shocks.size(), 6u);
  EXPECT_EQ(lists.axleBars[0].uv[0], 4.0f / 256.0f);
  EXPECT_EQ(lists.axleBars[1].uv[0], 250.0f / 256.0f);
  // The first strip of group 2 takes its width from the group's last strip,
  // whose end (2, 0, 0) lies to the side: the offset turns away from y.
  const float* p0 = lists.axleBars[0].position;
  EXPECT_NEAR(p0[0], 0.0f, 1e-6);
  EXPECT_NEAR(p0[1], 0.5f, 1e-6);
  // Alone, the first strip runs along y, so its width goes along x and its first corner sits at x
  // -0.5 instead of y 0.5.
  const std::vector<fy::TruckStrip> single = {strips[0]};
  EXPECT_NEAR(buildStripLists(single, {0, 0, 10}).axleBars[0].position[0], -0.5f, 1e-6);
}

}  // namespace
