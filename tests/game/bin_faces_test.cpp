// Facet records becoming faces: corner order, fans, flags, normals, the
// normal repair, winding counters and the right-handed frame.

#include <gtest/gtest.h>

#include "game/bin_model.h"
#include "tests/game/bin_test_support.h"

namespace {

using bintest::BinWriter;
using bintest::Corner;
using bintest::load;
using bintest::model;

// Only the first cornerCount entries of the fixed vertices array belong to the face, so the copy
// stops there.
std::vector<std::int32_t> verticesOf(const fy::BinFace& face) {
  return std::vector<std::int32_t>(face.vertices.begin(), face.vertices.begin() + face.cornerCount);
}

// Eight vertices on a unit square and a raised copy, in slots 0 .. 7.
BinWriter eightVertices() {
  return model().vertices(
      0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
}

TEST(BinFaces, QuadCornersAreReversed) {
  BinWriter w = model().vertices(4, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  w.texture("ROCK").texturedFacet(14, {{4, 10, 11}, {5, 20, 21}, {6, 30, 31}, {7, 40, 41}}).end();
  const fy::BinModel m = load(w);
  ASSERT_EQ(m.faces.size(), 1u);
  const fy::BinFace& f = m.faces[0];
  EXPECT_EQ(f.cornerCount, 4);
  // Slots 4..7 load as positions 0..3 and the corners are reversed, so slot 7 comes first as 3.
  EXPECT_EQ(verticesOf(f), (std::vector<std::int32_t>{3, 2, 1, 0}));
  // Each (u, v) pair moves with its corner, so the pair written last lands in uvs[0].
  EXPECT_EQ(f.uvs[0], (std::array<std::int32_t, 2>{40, 41}));
  EXPECT_EQ(f.uvs[3], (std::array<std::int32_t, 2>{10, 11}));
  EXPECT_EQ(f.texture, 0);
}

TEST(BinFaces, RepeatedCornersAreDroppedWithTheirUv) {
  const fy::BinModel m =
      load(eightVertices().texturedFacet(14, {{1, 1, 1}, {2, 2, 2}, {2, 9, 9}, {3, 3, 3}}).end());
  ASSERT_EQ(m.faces.size(), 1u);
  EXPECT_EQ(m.faces[0].cornerCount, 3);
  EXPECT_EQ(verticesOf(m.faces[0]), (std::vector<std::int32_t>{3, 2, 1}));
  // The kept corner for slot 2 carries the (u, v) of its first occurrence, (2, 2); the repeat's
  // (9, 9) is dropped with it.
  EXPECT_EQ(m.faces[0].uvs[1], (std::array<std::int32_t, 2>{2, 2}));
  // The freed fourth slot past cornerCount reads zero.
  EXPECT_EQ(m.faces[0].vertices[3], 0);
}

TEST(BinFaces, ManyCornersMakeAFan) {
  const fy::BinModel m = load(eightVertices().facet(5, {0, 1, 2, 3, 4, 5}).end());
  // Six corners give 6 - 2 = 4 triangles, each sharing corner 0 and reversed like the quad, so (0,
  // 1, 2) becomes {2, 1, 0}.
  ASSERT_EQ(m.faces.size(), 4u);
  const std::vector<std::vector<std::int32_t>> expected{{2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {5, 4, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.faces[i].cornerCount, 3);
    EXPECT_EQ(verticesOf(m.faces[i]), expected[i]);
  }
}

TEST(BinFaces, LongFacetsDropRepeatsToo) {
  std::vector<std::int32_t> slots;
  // Slots cycle 0..7, so repeats are never adjacent; dropping them still leaves 8 corners and 8 -
  // 2 = 6 fan triangles.
  for (int i = 0; i < 100; ++i) slots.push_back(i % 8);
  const fy::BinModel m = load(eightVertices().facet(5, slots).end());
  EXPECT_EQ(m.faces.size(), 6u);  // eight distinct corners
}

TEST(BinFaces, DegenerateFacetsMakeNoFace) {
  // After repeats go, these have one, two and zero corners; with fewer than three corners nothing
  // is emitted.
  const fy::BinModel m =
      load(eightVertices().facet(5, {1, 1, 1}).facet(5, {1, 2}).facet(5, {}).end());
  EXPECT_TRUE(m.faces.empty());
}

TEST(BinFaces, ConstantUvNeedsEveryCornerEqual) {
  const fy::BinModel same =
      load(eightVertices().texturedFacet(17, {{0, 100, 200}, {1, 100, 200}, {2, 100, 200}}).end());
  EXPECT_TRUE(same.faces.at(0).constantUv);
  // A repeated corner with other (u, v) still counts.
  const fy::BinModel other =
      load(eightVertices()
               .texturedFacet(51, {{0, 100, 200}, {1, 100, 200}, {1, 5, 200}, {2, 100, 200}})
               .end());
  EXPECT_FALSE(other.faces.at(0).constantUv);
  // Equal (u, v) on every corner is not enough under opcode 14, so the flag depends on the opcode
  // as well.
  const fy::BinModel plain =
      load(eightVertices().texturedFacet(14, {{0, 100, 200}, {1, 100, 200}, {2, 100, 200}}).end());
  EXPECT_FALSE(plain.faces.at(0).constantUv);
}

TEST(BinFaces, FlagsFollowTheOpcode) {
  struct Case {
    std::int32_t opcode;
    bool lit, shiny, cutout, transparent, twoSided;
  };
  const Case cases[] = {
      {5, true, false, false, false, false},   {33, true, false, false, false, false},
      {24, true, false, false, false, false},  {14, false, false, false, false, false},
      {52, false, false, false, false, false}, {17, false, false, true, false, true},
      {41, true, true, false, false, false},   {56, true, false, true, false, true},
      {64, true, false, false, false, false}};
  for (const Case& c : cases) {
    // Each case writes one triangle over slots 0..2 in the record form its opcode takes, so only
    // the opcode differs.
    BinWriter w = eightVertices();
    if (fy::isTexturedFacetOpcode(c.opcode))
      w.texturedFacet(c.opcode, {0, 1, 2});
    else
      w.facet(c.opcode, {0, 1, 2});
    const fy::BinFace f = load(w.end()).faces.at(0);
    EXPECT_EQ(f.lit, c.lit) << c.opcode;
    EXPECT_EQ(f.shiny, c.shiny) << c.opcode;
    EXPECT_EQ(f.cutout, c.cutout) << c.opcode;
    EXPECT_EQ(f.transparent, c.transparent) << c.opcode;
    EXPECT_EQ(f.twoSided, c.twoSided) << c.opcode;
    // No material record comes before these facets, so none gets one, not even opcode 64.
    EXPECT_FALSE(f.hasMaterial);
  }
}

TEST(BinFaces, MaterialDecidesOpcode64Flags) {
  const fy::BinModel m = load(eightVertices()
                                  .texturedFacet(64, {0, 1, 2})
                                  .material(0x88, static_cast<std::int32_t>(0xFFFF0007u))
                                  .texturedFacet(64, {0, 1, 2})
                                  .texturedFacet(41, {0, 1, 2})
                                  .material(0x7)
                                  .texturedFacet(64, {0, 1, 2})
                                  .end());
  ASSERT_EQ(m.faces.size(), 4u);
  // Before any material block, opcode 64 takes its flags from the opcode alone, as in the table
  // above.
  EXPECT_TRUE(m.faces[0].lit);
  EXPECT_FALSE(m.faces[0].twoSided);
  EXPECT_FALSE(m.faces[0].hasMaterial);

  const fy::BinFace& after = m.faces[1];
  EXPECT_TRUE(after.hasMaterial);
  EXPECT_FALSE(after.lit);
  EXPECT_TRUE(after.cutout);
  EXPECT_TRUE(after.twoSided);
  EXPECT_FALSE(after.shiny);
  // 0x88 sets bits 3 and 7, which reappear as bit[3] and bit[7] below while bit[0] stays clear.
  EXPECT_EQ(after.material.flags, 0x88);
  // Of the word 0xFFFF0007 only 7 is kept as the code.
  EXPECT_EQ(after.material.code, 7);
  EXPECT_FLOAT_EQ(after.material.fraction, 1.0f);
  EXPECT_FLOAT_EQ(after.material.value[0], 1.0f);
  EXPECT_FLOAT_EQ(after.material.value[8], 9.0f);
  EXPECT_TRUE(after.material.bit[3]);
  EXPECT_TRUE(after.material.bit[7]);
  EXPECT_FALSE(after.material.bit[0]);

  EXPECT_FALSE(m.faces[2].hasMaterial);  // only opcode 64 copies the block
  // The later block with flags 0x7 takes the first one's place for opcode 64, so the flags change
  // and the code falls back to 0.
  const fy::BinFace& replaced = m.faces[3];
  EXPECT_TRUE(replaced.lit);
  EXPECT_TRUE(replaced.shiny);
  EXPECT_TRUE(replaced.transparent);
  EXPECT_FALSE(replaced.twoSided);
  EXPECT_EQ(replaced.material.code, 0);
}

TEST(BinFaces, FrameIsRightHanded) {
  // A triangle in the plane z = 2 facing +z in the game's frame.
  const fy::BinModel m = load(model()
                                  .vertices(0, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}})
                                  .normals(0, {{0, 0, 3}, {0, 0, 0}})
                                  .facet(5, {0, 1, 2}, {0, 0, 65536})
                                  .end());
  // z is negated on load, so the plane z = 2 lands at z = -2.
  EXPECT_EQ(m.positions[0], (std::array<float, 3>{0, 0, -2}));
  ASSERT_TRUE(m.hasNormals);
  // One normal is kept per position, though normals were written for only two slots.
  ASSERT_EQ(m.normals.size(), 3u);
  // (0, 0, 3) is flipped in z and scaled to unit length.
  EXPECT_EQ(m.normals[0], (std::array<float, 3>{0, 0, -1}));
  EXPECT_EQ(m.normals[1], (std::array<float, 3>{0, 0, 0}));
  const fy::BinFace& f = m.faces.at(0);
  // The stored 65536 reads as 1 and flips sign like the positions.
  EXPECT_FLOAT_EQ(f.normal[2], -1.0f);
  // With normal (0, 0, -1) through the point (0, 0, -2), normal · point = 2.
  EXPECT_FLOAT_EQ(f.planeDistance, 2.0f);
  EXPECT_FALSE(f.planeZeroAfterRepair);
}

TEST(BinFaces, NormalsOnlyWhenAVertexHasOne) {
  const fy::BinModel none = load(eightVertices().end());
  EXPECT_FALSE(none.hasNormals);
  EXPECT_TRUE(none.normals.empty());
  // Normals for undefined or out-of-range slots are skipped silently.
  const fy::BinModel skipped = load(model()
                                        .vertices(2, {{0, 0, 0}})
                                        .normals(0, {{1, 0, 0}, {0, 1, 0}})
                                        .normals(5, {{1, 0, 0}})
                                        .end());
  // Slot 2 is the only vertex, and normals went to slots 0, 1 and 5, so no vertex has one.
  EXPECT_FALSE(skipped.hasNormals);
}

TEST(BinFaces, ZeroNormalsAreRepairedFromTheLastVertexList) {
  const fy::BinModel m = load(model()
                                  .vertices(0, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}})
                                  .texturedFacet(14, {0, 1, 2}, {0, 0, 0})
                                  .vertices(3, {{9, 9, 9}})
                                  .texturedFacet(14, {0, 1, 2}, {0, 0, 0})
                                  .end());
  ASSERT_EQ(m.faces.size(), 2u);
  // The corners lie in z = 0, so the normal rebuilt from them is unit length along z, -1 after the
  // flip.
  EXPECT_FLOAT_EQ(m.faces[0].normal[2], -1.0f);
  EXPECT_FALSE(m.faces[0].planeZeroAfterRepair);
  // The second facet's corners lie in an earlier list only.
  EXPECT_EQ(m.faces[1].normal, (std::array<float, 3>{0, 0, 0}));
  EXPECT_TRUE(m.faces[1].planeZeroAfterRepair);
}

TEST(BinFaces, WindingCountersCompareStoredNormals) {
  const fy::BinModel m = load(eightVertices()
                                  .texturedFacet(14, {0, 1, 2}, {0, 0, 65536})
                                  .texturedFacet(14, {0, 1, 2}, {0, 0, -65536})
                                  .texturedFacet(14, {0, 1, 2}, {65536, 0, 0})
                                  .facet(5, {0, 1, 2}, {0, 0, 65536})
                                  .end());
  // The +z and -z facets land one in each counter; the +x facet and the opcode-5 facet count in
  // neither, since a second counted +z would make one counter 2.
  EXPECT_EQ(m.windingAgree, 1);
  EXPECT_EQ(m.windingDisagree, 1);
}

TEST(BinFaces, SubModelsCalledTwiceAddTheirVerticesTwice) {
  BinWriter w = model();
  // Call records are written first and aimed at the sub-model later with retarget, once its offset
  // is known.
  const std::int64_t first = w.at();
  w.call(0);
  const std::int64_t second = w.at();
  w.call(0, {0, 0, 0}, {0, 5, 0});
  w.end();
  const std::int64_t part = w.at();
  w.vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).facet(5, {0, 1, 2}).end();
  w.retarget(first, part).retarget(second, part);
  const fy::BinModel m = load(w);
  ASSERT_EQ(m.positions.size(), 6u);
  ASSERT_EQ(m.faces.size(), 2u);
  // The second call's copy holds positions 3..5, reversed as usual.
  EXPECT_EQ(verticesOf(m.faces[1]), (std::vector<std::int32_t>{5, 4, 3}));
  EXPECT_FLOAT_EQ(m.positions[3][1], 5.0f);
  // The copy is moved 5 along y, inside the plane z = 0, so normal · point and the plane distance
  // stay the same.
  EXPECT_FLOAT_EQ(m.faces[1].planeDistance, m.faces[0].planeDistance);
}

}  // namespace
