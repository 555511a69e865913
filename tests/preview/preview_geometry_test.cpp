/*
 * Checks the CPU side of the preview. buildFaceGroups checks each face of a BinModel against its
 * positions and the number of textures, then turns it into triangle vertices with scaled uvs,
 * flags, colour and a normal. buildDrawLists packs those groups into one vertex array with opaque,
 * cutout and blended batch lists, and blendedDrawOrder orders blended batches by depth for a view
 * matrix. modelBounds and terrainVertices are checked on their own.
 */
#include "preview/preview_geometry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/message_of.h"

namespace {

using fwtest::messageOf;

// Corners 0 to 3 go round in order. The uv components are fixed point with 1 << 24 standing for 1,
// so the v of 1 << 23 becomes 0.5 in the quad test.
fy::BinFace quadFace(int texture) {
  fy::BinFace face;
  face.cornerCount = 4;
  face.vertices = {0, 1, 2, 3};
  face.uvs = {{{0, 0}, {1 << 24, 0}, {1 << 24, 1 << 23}, {0, 1 << 23}}};
  face.texture = texture;
  face.normal = {0.0f, 0.0f, 1.0f};
  return face;
}

fy::BinModel quadModel(std::vector<fy::BinFace> faces) {
  fy::BinModel model;
  model.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  model.faces = std::move(faces);
  return model;
}

TEST(PreviewGeometry, MalformedFacesAreRefusedWithTheirPosition) {
  fy::BinFace five = quadFace(0);
  five.cornerCount = 5;
  fy::BinFace two = quadFace(0);
  two.cornerCount = 2;
  fy::BinFace negative = quadFace(0);
  negative.vertices[1] = -1;
  fy::BinFace past = quadFace(0);
  past.cornerCount = 3;
  past.vertices[2] = 4;
  struct Case {
    fy::BinFace face;
    const char* message;
  };
  // Face 1 is the bad face, placed after a valid one. A corner count outside 3..4 is refused, and
  // each vertex index must lie in 0 .. position count - 1, so 4 is out of range with four
  // positions.
  const Case cases[] = {
      {five, "PreviewRenderer::setModel: face 1 has 5 corners"},
      {two, "PreviewRenderer::setModel: face 1 has 2 corners"},
      {negative, "PreviewRenderer::setModel: face 1 corner 1 uses vertex -1 of 4"},
      {past, "PreviewRenderer::setModel: face 1 corner 2 uses vertex 4 of 4"},
  };
  for (const Case& c : cases) {
    const fy::BinModel model = quadModel({quadFace(0), c.face});
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { buildFaceGroups(model, 1); }), c.message);
  }
  // Entries past the corner count are not looked at.
  fy::BinFace triangle = quadFace(0);
  triangle.cornerCount = 3;
  triangle.vertices[3] = 99;
  EXPECT_EQ(buildFaceGroups(quadModel({triangle}), 1).opaque.at(0).vertices.size(), 3u);
}

TEST(PreviewGeometry, QuadBecomesTwoTrianglesWithScaledUvsAndFlags) {
  fy::BinFace face = quadFace(0);
  face.colour = {0.1f, 0.2f, 0.3f};
  face.lit = true;
  face.normalFactor = -2.0f;
  const FaceGroups groups = buildFaceGroups(quadModel({face}), 1);
  ASSERT_EQ(groups.opaque.size(), 1u);
  const FaceGroup& g = groups.opaque[0];
  EXPECT_EQ(g.textureIndex, 0);
  EXPECT_FALSE(g.twoSided);
  ASSERT_EQ(g.vertices.size(), 6u);
  // The quad is split as the fan (0, 1, 2), (0, 2, 3), so corners 0 and 2 each appear twice.
  const int corners[6] = {0, 1, 2, 0, 2, 3};
  const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 0.5f, 0.5f};
  for (int k = 0; k < 6; ++k) {
    const PreviewVertex& v = g.vertices[k];
    EXPECT_EQ(v.uv[0], us[corners[k]]);
    EXPECT_EQ(v.uv[1], vs[corners[k]]);
    EXPECT_EQ(v.position[0], quadModel({}).positions[corners[k]][0]);
    EXPECT_EQ(v.flags[0], 1.0f);
    EXPECT_EQ(v.flags[1], 0.0f);
    EXPECT_EQ(v.colour[0], 1.0f);  // textured: white whatever the face carries
    EXPECT_EQ(v.nrmFactor, 0.0f);
  }
  EXPECT_FLOAT_EQ(g.centroid[0], 0.0f);
  EXPECT_FLOAT_EQ(g.centroid[1], 0.0f);

  // Outside the texture list: untextured with the face's own colour.
  face.texture = 1;
  const FaceGroup untextured = buildFaceGroups(quadModel({face}), 1).opaque.at(0);
  EXPECT_EQ(untextured.textureIndex, -1);
  EXPECT_EQ(untextured.vertices[0].colour[1], 0.2f);
}

TEST(PreviewGeometry, FaceNormalFallsBackInOrder) {
  struct Case {
    std::array<float, 3> stored;
    bool planeZero;
    std::array<std::array<float, 3>, 3> corners;
    std::array<float, 3> normal;
  };
  const std::array<std::array<float, 3>, 3> ccw{{{0, 0, 0}, {2, 0, 0}, {0, 0, -2}}};
  const std::array<std::array<float, 3>, 3> collinear{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
  // The winding normal comes from the edges (2, 0, 0) and (0, 0, -2), whose cross product (0, 4,
  // 0) normalises to (0, 1, 0). Collinear corners give a zero cross product, so (0, 0, 1) is used
  // instead. planeZeroAfterRepair forces a zero normal even over a stored one.
  const Case cases[] = {
      {{0, 2, 0}, false, ccw, {0, 2, 0}},        // stored, not renormalised
      {{0, 0, 0}, false, ccw, {0, 1, 0}},        // from the winding
      {{0, 0, 0}, false, collinear, {0, 0, 1}},  // nothing to go on
      {{0, 1, 0}, true, ccw, {0, 0, 0}},         // plane zero after repair
  };
  for (const Case& c : cases) {
    fy::BinModel model;
    model.positions = {c.corners[0], c.corners[1], c.corners[2]};
    fy::BinFace face;
    face.cornerCount = 3;
    face.vertices = {0, 1, 2, 0};
    face.normal = c.stored;
    face.planeZeroAfterRepair = c.planeZero;
    model.faces.push_back(face);
    const FaceGroup g = buildFaceGroups(model, 0).opaque.at(0);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(g.vertices[2].normal[k], c.normal[k]);
  }
}

TEST(PreviewGeometry, DrawListsSortAndMergeOpaqueAndCutoutButNeverBlended) {
  auto face = [](int texture, bool twoSided, bool cutout, bool transparent) {
    fy::BinFace f = quadFace(texture);
    f.cornerCount = 3;
    f.twoSided = twoSided;
    f.cutout = cutout;
    f.transparent = transparent;
    return f;
  };
  const fy::BinModel model = quadModel({
      face(1, false, false, false),  // opaque, merges with the fourth face
      face(0, true, false, false),   // two-sided: after every one-sided batch
      face(-1, false, false, false), face(1, false, false, false),
      face(0, false, true, false),  // cutout
      face(0, false, false, true),  // blended
      face(0, false, false, true),  // blended, same key, not merged
  });
  const DrawLists lists = buildDrawLists(buildFaceGroups(model, 2));
  // Seven triangles give 21 vertices in one array. Opaque batches come untextured (-1) first, then
  // texture 1 with faces 0 and 3 merged into six vertices, then the two-sided texture-0 batch. The
  // cutout batch follows at vertex 12, and the two blended faces stay separate at 15 and 18.
  EXPECT_EQ(lists.vertices.size(), 21u);
  ASSERT_EQ(lists.opaque.size(), 3u);
  EXPECT_EQ(lists.opaque[0].textureIndex, -1);
  EXPECT_EQ(lists.opaque[0].vertexCount, 3);
  EXPECT_EQ(lists.opaque[1].textureIndex, 1);
  EXPECT_EQ(lists.opaque[1].firstVertex, 3);
  EXPECT_EQ(lists.opaque[1].vertexCount, 6);
  EXPECT_EQ(lists.opaque[2].textureIndex, 0);
  EXPECT_TRUE(lists.opaque[2].twoSided);
  ASSERT_EQ(lists.cutout.size(), 1u);
  EXPECT_EQ(lists.cutout[0].firstVertex, 12);
  EXPECT_TRUE(lists.cutout[0].twoSided);  // cutout faces draw both sides
  ASSERT_EQ(lists.blended.size(), 2u);
  EXPECT_EQ(lists.blended[0].firstVertex, 15);
  EXPECT_EQ(lists.blended[1].firstVertex, 18);

  const DrawLists none = buildDrawLists(buildFaceGroups(quadModel({}), 0));
  EXPECT_TRUE(none.vertices.empty());
  EXPECT_TRUE(none.opaque.empty() && none.cutout.empty() && none.blended.empty());
}

TEST(PreviewGeometry, BoundsCoverEveryPosition) {
  fy::BinModel model = quadModel({});
  model.positions.push_back({5, -7, 3});  // used by no face
  Vec3f min, max;
  modelBounds(model, min, max);
  EXPECT_EQ(min, (Vec3f{-1, -7, 0}));
  EXPECT_EQ(max, (Vec3f{5, 1, 3}));
  modelBounds(fy::BinModel(), min, max);
  EXPECT_EQ(min, (Vec3f{0, 0, 0}));
  EXPECT_EQ(max, (Vec3f{0, 0, 0}));
}

TEST(PreviewGeometry, TerrainTilesSpanTheTextureOrItsRawInset) {
  for (bool raw : {false, true}) {
    const std::vector<PreviewVertex> v = terrainVertices(raw);
    // The 384 vertices are 64 tiles of six, an 8 × 8 grid of 32-unit tiles over 0..256 in x and z.
    // Each tile maps the whole texture; the raw variant insets its uvs to 1/32 .. 31/32.
    ASSERT_EQ(v.size(), 384u);
    const float lo = raw ? 0.03125f : 0.0f, hi = raw ? 0.96875f : 1.0f;
    // Second tile of the second row: x 32..64, z 32..64.
    const PreviewVertex* t = &v[(8 + 1) * 6];
    const float expected[6][4] = {{32, 32, lo, lo}, {32, 64, lo, hi}, {64, 64, hi, hi},
                                  {32, 32, lo, lo}, {64, 64, hi, hi}, {64, 32, hi, lo}};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(t[k].position[0], expected[k][0]);
      EXPECT_EQ(t[k].position[1], 0.0f);
      EXPECT_EQ(t[k].position[2], expected[k][1]);
      EXPECT_EQ(t[k].uv[0], expected[k][2]);
      EXPECT_EQ(t[k].uv[1], expected[k][3]);
      EXPECT_EQ(t[k].normal[1], 1.0f);
      EXPECT_EQ(t[k].flags[0], 1.0f);
      EXPECT_EQ(t[k].nrmFactor, 1.0f);
    }
    // The last vertex is the far corner of the last tile, at x = 256.
    EXPECT_EQ(v.back().position[0], 256.0f);
  }
}

TEST(PreviewGeometry, BlendedFacesDrawFarthestFirst) {
  auto batch = [](float z) {
    DrawBatch b;
    b.centroid[2] = z;
    return b;
  };
  OrbitCamera camera;
  camera.yaw = 0;
  camera.pitch = 0;
  const std::vector<DrawBatch> blended = {batch(0), batch(-5), batch(2), batch(0)};
  // Yaw 0 looks along -Z, so a smaller z is farther: z values -5, 0, 0, 2 give indices 1, 0, 3, 2,
  // and the two z = 0 batches keep their list order.
  EXPECT_EQ(blendedDrawOrder(blended, viewMatrix(camera)), (std::vector<std::size_t>{1, 0, 3, 2}));
  camera.yaw = 180;  // seen from the other side the order flips
  // From yaw 180 the camera looks along +Z, so z 2 is now the farthest; the tie again keeps 0
  // before 3.
  EXPECT_EQ(blendedDrawOrder(blended, viewMatrix(camera)), (std::vector<std::size_t>{2, 0, 3, 1}));
}

}  // namespace
