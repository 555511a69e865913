// Record framing and the record walk: error texts with their offsets,
// calls, jumps, scale, texture and state records.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/bin_model.h"
#include "game/bin_reader.h"
#include "tests/game/bin_test_support.h"

namespace {

using bintest::BinWriter;
using bintest::load;
using bintest::loadError;
using bintest::model;

// Every model() case starts with an 8-byte scale record, so the broken record sits at offset 8 and
// the reported offset is that record's start. In the largest-count case, opcode 22 takes 8 bytes
// plus 4 per count: 536870909 gives 2147483644 bytes, just under the 32-bit limit, while the
// 16-byte file leaves only 8.
TEST(BinFraming, BrokenRecordsFailWithTheirOffset) {
  struct Case {
    const char* what;
    BinWriter file;
    std::string error;
  };
  std::vector<Case> cases;
  BinWriter cut;
  // Three bytes are less than one word, so reading the first opcode already fails at offset 0.
  cut.name("\x14", 3);
  cases.push_back({"three bytes", cut, "bin model: truncated: needs 4 bytes at offset 0"});
  cases.push_back({"negative count", model().words({2, 0, -1}),
                   "bin model: negative count -1 in opcode 2 at offset 8"});
  cases.push_back({"negative facet count", model().words({14, -1}),
                   "bin model: negative count -1 in opcode 14 at offset 8"});
  // With the 32-byte entries that textureList writes, 2^27 entries come to 2^32 bytes, more than a
  // 32-bit size holds, although the count itself is positive.
  cases.push_back({"count overflow", model().words({29, 0, 1 << 27}),
                   "bin model: count 134217728 overflows in opcode 29 at offset 8"});
  cases.push_back({"largest count that fits", model().words({22, 536870909}),
                   "bin model: truncated record (opcode 22 needs 2147483644 bytes, 8 remain) "
                   "at offset 8"});
  cases.push_back(
      {"unknown opcode", model().words({19, 0}), "bin model: unknown opcode 19 at offset 8"});
  cases.push_back(
      {"negative opcode", model().words({-3}), "bin model: unknown opcode -3 at offset 8"});
  // The file ends at 16, right after the opcode and first slot, so the count word is missing and
  // the offset named is that word's, not the record's.
  cases.push_back({"count past the end", model().words({2, 0}),
                   "bin model: truncated: needs 4 bytes at offset 16"});
  // Two vertices need a 12-byte header plus 2 × 12 bytes, 36 in all, but the record at 8 has only
  // 24 bytes left in the 32-byte file.
  cases.push_back({"short record", model().words({2, 0, 2, 0, 0, 0}),
                   "bin model: truncated record (opcode 2 needs 36 bytes, 24 remain) at offset 8"});
  // A call record has a fixed size of 32 bytes however its fields read; here only 12 remain.
  cases.push_back({"short fixed record", model().words({9, 0, 0}),
                   "bin model: truncated record (opcode 9 needs 32 bytes, 12 remain) at offset 8"});
  // Targets are relative to the record's own offset: 8 − 100 = −92.
  cases.push_back({"jump before the file", model().words({18, -100}),
                   "bin model: call/jump target -92 is outside the file at offset 8"});
  // 8 + 8 = 16 equals the file size, so the target lies past the last record.
  cases.push_back({"jump to the end", model().words({18, 8}),
                   "bin model: call/jump target 16 is outside the file at offset 8"});
  // 8 + 2147483647 is reported as 2147483655, so the target is added without 32-bit wraparound.
  cases.push_back({"jump far past a 32-bit offset",
                   model().words({18, std::numeric_limits<std::int32_t>::max()}),
                   "bin model: call/jump target 2147483655 is outside the file at offset 8"});
  // call() stores the target minus its own offset of 8, so the relative word is −12 and the
  // absolute target is −4.
  cases.push_back({"call before the file", model().call(-4).end(),
                   "bin model: call/jump target -4 is outside the file at offset 8"});
  // A relative jump of 0 lands on the jump record itself.
  cases.push_back(
      {"jump to itself", model().words({18, 0}), "bin model: call/jump loop at offset 8"});
  // Seven points from slot 1048570 would fill slots up to 1048576, and the reader refuses that
  // range.
  cases.push_back({"vertex slots out of range",
                   model().vertices(1048570, std::vector<bintest::Vec3>(7, {0, 0, 0})),
                   "bin model: vertex list range is out of bounds at offset 8"});
  cases.push_back({"negative first slot", model().vertices(-1, {{0, 0, 0}}),
                   "bin model: vertex list range is out of bounds at offset 8"});
  // The two-vertex list takes 12 + 24 bytes from offset 8, so the facet starts at 44; only slots 0
  // and 1 are defined.
  cases.push_back({"corner without a vertex",
                   model().vertices(0, {{0, 0, 0}, {1, 0, 0}}).facet(5, {0, 1, 5}),
                   "bin model: facet corner 2 uses vertex 5, which no vertex list defines at "
                   "offset 44"});
  // One vertex takes 12 + 12 bytes from offset 8, which puts the facet at 32.
  cases.push_back({"negative corner slot", model().vertices(0, {{0, 0, 0}}).facet(5, {-1}),
                   "bin model: facet corner 0 uses vertex -1, which no vertex list defines at "
                   "offset 32"});
  // Without model() the file starts with the facet, but the reader requires the scale opcode 20
  // first.
  cases.push_back({"bad first opcode", BinWriter().facet(7, {}),
                   "bin model: bad model: first opcode is 7, expected 20 at offset 0"});
  for (const Case& c : cases) EXPECT_EQ(loadError(c.file), c.error) << c.what;
}

// Sizes come from the counts inside each record: 8 for the scale, 12 + 2 × 12 for two vertices,
// and 24 + 3 × 12 for the three-corner textured facet at 44 = 8 + 36; an unknown opcode gives −1
// instead of a size.
TEST(BinFraming, RecordSizesFollowTheirCounts) {
  const BinWriter w = model().vertices(0, {{0, 0, 0}, {1, 1, 1}}).texturedFacet(14, {0, 1, 0});
  const fy::BinBytes bytes(w.bytes());
  EXPECT_EQ(fy::binRecordSize(bytes, 0), 8);
  EXPECT_EQ(fy::binRecordSize(bytes, 8), 12 + 24);
  EXPECT_EQ(fy::binRecordSize(bytes, 44), 24 + 36);
  const BinWriter unknown = BinWriter().words({40, 0});
  EXPECT_EQ(fy::binRecordSize(fy::BinBytes(unknown.bytes()), 0), -1);
}

TEST(BinWalk, SeventeenNestedCallsAreTooDeep) {
  // Each level calls the next one and ends.
  const auto nested = [](int levels) {
    BinWriter w = model();
    // A call record takes 32 bytes and the end record 4, so at() + 36 is where the next level's
    // call starts; the last call points to where the vertices will go.
    for (int i = 0; i < levels; ++i) w.call(w.at() + 36).end();
    return w;
  };
  BinWriter seventeen = nested(17);
  // last is the target of the seventeenth call, and the error names the record entered there.
  const std::int64_t last = seventeen.at();
  seventeen.vertices(0, {{1, 2, 3}}).end();
  EXPECT_EQ(loadError(seventeen),
            "bin model: sub-calls nested too deeply at offset " + std::to_string(last));
  // Sixteen levels still load and reach the one vertex.
  EXPECT_EQ(load(nested(16).vertices(0, {{1, 2, 3}}).end()).positions.size(), 1u);
}

TEST(BinWalk, CallLoopThatBuildsGeometryIsTooLarge) {
  // A small file that calls a 100-vertex list and jumps back, for ever.
  BinWriter w = model();
  // The call at 8 takes 32 bytes and the jump 8, so the list starts at 48; the call is aimed at it
  // afterwards with retarget.
  const std::int64_t call = w.at();
  w.call(0);
  // The jump goes back to the call, not to itself, so this is not caught as a loop; each pass adds
  // 100 vertices until the size limit stops the walk at the list.
  w.jump(call);
  const std::int64_t list = w.at();
  w.vertices(0, std::vector<bintest::Vec3>(100, {1, 1, 1})).end();
  w.retarget(call, list);
  EXPECT_EQ(loadError(w), "bin model: model too large at offset " + std::to_string(list));
}

TEST(BinWalk, CallsAndJumpsCarryTheTransform) {
  // 0: scale; 8: translation-only call to the part at P; then a call with a
  // quarter-turn yaw and a move; then a jump over a record that would fail.
  BinWriter w = model();
  const std::int64_t moveCall = w.at();
  w.translateCall(0, {10, 0, 0});
  const std::int64_t turnCall = w.at();
  w.call(0, {0, 0, 16384}, {0, 0, 5});
  const std::int64_t jump = w.at();
  w.jump(0);
  w.words({19});
  const std::int64_t after = w.at();
  w.end();
  const std::int64_t part = w.at();
  w.vertices(0, {{1, 0, 0}}).end();
  // Offsets: the translation call at 8 is 20 bytes, the turning call at 28 is 32 bytes, and the
  // jump at 60 is 8 bytes, skipping opcode 19 at 68 to reach the end at 72. The part at 76 lies
  // after that end, so only the two calls reach it.
  w.retarget(moveCall, part).retarget(turnCall, part).retarget(jump, after);

  const fy::BinModel m = load(w);
  ASSERT_EQ(m.positions.size(), 2u);
  // (1,0,0) moved by (10,0,0) gives x = 11.
  EXPECT_FLOAT_EQ(m.positions[0][0], 11.0f);
  EXPECT_FLOAT_EQ(m.positions[0][2], 0.0f);
  // Yaw by a quarter turn takes +x to -z (game frame), plus the move of 5 in z;
  // the preview frame negates z.
  EXPECT_NEAR(m.positions[1][0], 0.0f, 1e-6);
  EXPECT_NEAR(m.positions[1][1], 0.0f, 1e-6);
  EXPECT_NEAR(m.positions[1][2], -4.0f, 1e-6);
  // Only the translation call uses opcode 16; the turning call is opcode 9.
  EXPECT_EQ(m.opcodeCounts.at(16), 1);
  EXPECT_FALSE(m.endedWithoutEol);
}

TEST(BinWalk, ComposedTransformsApplyInnerFirst) {
  fy::BinTransform outer;
  outer.matrix = fy::binCallMatrix(0, 16384, 0);  // roll a quarter turn about z
  outer.translation = {1, 2, 3};
  fy::BinTransform inner;
  inner.translation = {1, 0, 0};
  // The inner translation (1,0,0) is turned by the outer roll to (0,1,0) and then moved by
  // (1,2,3), which gives (1,3,3).
  const fy::BinTransform both = fy::composeTransform(outer, inner);
  EXPECT_NEAR(both.translation[0], 1.0f, 1e-6);
  EXPECT_NEAR(both.translation[1], 3.0f, 1e-6);
  EXPECT_NEAR(both.translation[2], 3.0f, 1e-6);
  // The sines and cosines come from the angle in double precision: a quarter
  // turn leaves no float-sized residue in the cosine.
  EXPECT_LT(std::fabs(outer.matrix[0]), 1e-15f);
  EXPECT_LT(std::fabs(outer.matrix[4]), 1e-15f);
}

TEST(BinWalk, EndOfDataWithoutEolIsAccepted) {
  const fy::BinModel open = load(model().vertices(0, {{1, 2, 3}}));
  // A file that simply runs out after a record still loads, with this flag set.
  EXPECT_TRUE(open.endedWithoutEol);
  EXPECT_EQ(open.positions.size(), 1u);
  EXPECT_FALSE(load(model().vertices(0, {{1, 2, 3}}).end()).endedWithoutEol);
}

TEST(BinWalk, ScaleAtTheStartOnlyMagnifiesSimpleModels) {
  const auto tri = [](BinWriter w) {
    return w.vertices(0, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}).texturedFacet(14, {0, 1, 2}).end();
  };
  BinWriter simple;
  // A scale at offset 0 in an otherwise simple model goes into magnify, and the positions stay as
  // written, so x = 2 reads 2.
  simple.scale(2.0);
  const fy::BinModel s = load(tri(simple));
  EXPECT_TRUE(s.simple);
  EXPECT_FLOAT_EQ(s.magnify, 2.0f);
  EXPECT_FLOAT_EQ(s.positions[1][0], 2.0f);

  BinWriter busy;
  // Opcode 1 makes the model not simple: magnify still reads 2, but the positions are divided by
  // the scale, so 2 / 2 = 1.
  busy.scale(2.0).skipped(1);
  const fy::BinModel b = load(tri(busy));
  EXPECT_FALSE(b.simple);
  EXPECT_FLOAT_EQ(b.magnify, 2.0f);
  EXPECT_FLOAT_EQ(b.positions[1][0], 1.0f);
  EXPECT_EQ(b.opcodeCounts.at(1), 1);

  // A later scale record always applies; a scale of 0 does nothing.
  const fy::BinModel later = load(tri(model().scale(4.0).scale(0.0)));
  // The scale of 4 turns x = 2 into 0.5, while magnify keeps the 1 of the record at offset 0; the
  // scale of 0 changes neither.
  EXPECT_FLOAT_EQ(later.magnify, 1.0f);
  EXPECT_FLOAT_EQ(later.positions[1][0], 0.5f);
}

TEST(BinWalk, SimplePrescanRejectsCallsAndLooseFacets) {
  BinWriter called = model();
  // The 32-byte call at 8 targets the end record right after it.
  called.call(called.at() + 32).end();
  EXPECT_FALSE(load(called).simple);
  EXPECT_FALSE(load(model()
                        .vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
                        .vertices(3, {{0, 0, 1}})
                        .texturedFacet(14, {0, 1, 2})
                        .end())
                   .simple);
  EXPECT_FALSE(
      load(model().texture("X").texturedFacet(14, std::vector<std::int32_t>{}).end()).simple);
  // A bare model holding only the scale and end records is simple.
  EXPECT_TRUE(load(model().end()).simple);
}

TEST(BinWalk, StateRecordsReachTheFaces) {
  const fy::BinModel m = load(model()
                                  .vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
                                  .facet(5, {0, 1, 2})
                                  .colour(255, 0, 51)
                                  .normalStrength(1, 0.5)
                                  .facet(5, {0, 1, 2})
                                  .normalStrength(0, 3.0)
                                  .facet(5, {0, 1, 2})
                                  .end());
  // colour packs red, green and blue into the low three bytes, so 51 reads 51 / 255 = 0.2. The
  // first face, before any state record, has normal factor 1 and full red and blue. With flags 0
  // the factor becomes 0 even though the value is 3.0.
  ASSERT_EQ(m.faces.size(), 3u);
  EXPECT_FLOAT_EQ(m.faces[0].normalFactor, 1.0f);
  EXPECT_FLOAT_EQ(m.faces[0].colour[0], 1.0f);
  EXPECT_FLOAT_EQ(m.faces[0].colour[2], 1.0f);
  EXPECT_FLOAT_EQ(m.faces[1].normalFactor, 0.5f);
  EXPECT_FLOAT_EQ(m.faces[1].colour[0], 1.0f);
  EXPECT_FLOAT_EQ(m.faces[1].colour[1], 0.0f);
  EXPECT_FLOAT_EQ(m.faces[1].colour[2], 0.2f);
  EXPECT_FLOAT_EQ(m.faces[2].normalFactor, 0.0f);
}

TEST(BinWalk, TexturesAreInternedInFirstUseOrder) {
  const fy::BinModel m = load(model()
                                  .vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
                                  .texturedFacet(14, {0, 1, 2})
                                  .texture("ROCK.RAW")
                                  .texturedFacet(14, {0, 1, 2})
                                  .longTexture("a_rather_long_texture_name.png")
                                  .texture("rock.raw")
                                  .texture("ROCK.RAW")
                                  .texturedFacet(30, {0, 1, 2})
                                  .textureList({"WATER1", "WATER2", "ROCK.RAW", "", "WATER2"})
                                  .texturedFacet(14, {0, 1, 2})
                                  .textureList({})
                                  .texturedFacet(14, {0, 1, 2})
                                  .facet(5, {0, 1, 2})
                                  .end());
  // ROCK.RAW gets index 0 at first use, and the long name gets 1 although no face uses it. Names
  // match case-sensitively, so rock.raw is a new index 2, while the repeated ROCK.RAW reuses 0.
  // The list's first name, WATER1, becomes index 3 and the face texture, and of the rest only
  // WATER2 lands in cycleFrames. A facet before any texture record, and the untextured opcode 5,
  // get −1.
  EXPECT_EQ(m.textureNames, (std::vector<std::string>{"ROCK.RAW", "a_rather_long_texture_name.png",
                                                      "rock.raw", "WATER1"}));
  EXPECT_EQ(m.cycleFrames, std::vector<std::string>{"WATER2"});
  ASSERT_EQ(m.faces.size(), 6u);
  EXPECT_EQ(m.faces[0].texture, -1);
  EXPECT_EQ(m.faces[1].texture, 0);
  EXPECT_EQ(m.faces[2].texture, 0);
  EXPECT_EQ(m.faces[3].texture, 3);
  EXPECT_EQ(m.faces[4].texture, 3);  // an empty texture list leaves the texture
  EXPECT_EQ(m.faces[5].texture, -1);
  EXPECT_EQ(m.opcodeCounts.at(29), 2);
}

TEST(BinWalk, NamesStopAtTheirFieldSize) {
  const fy::BinModel m =
      load(model().texture("ABCDEFGHIJKLMNOPQRST").longTexture(std::string(70, 'x')).end());
  // The writer fills the 16-byte field with 16 letters and no NUL, yet the reader keeps 15; the
  // 64-byte field likewise keeps 63 of the 70.
  EXPECT_EQ(m.textureNames, (std::vector<std::string>{"ABCDEFGHIJKLMNO", std::string(63, 'x')}));
}

TEST(BinWalk, SkippedOpcodesAreCounted) {
  BinWriter w = model();
  w.skipped(1).skipped(11).skipped(11).skipped(12).skipped(23).skipped(61);
  w.words({4, 0, 1, 0, 0}).words({22, 1, 0}).words({31, 0, 1, 0});
  w.keyframe(32, "X").end();
  const fy::BinModel m = load(w);
  const std::map<int, int> expected{{1, 1},  {4, 1},  {11, 2}, {12, 1}, {22, 1},
                                    {23, 1}, {31, 1}, {32, 1}, {61, 1}};
  // The scale and end records, opcodes 20 and 0, are absent from the expected map, and opcode 11,
  // written twice, counts 2.
  EXPECT_EQ(m.opcodeCounts, expected);
}

}  // namespace
