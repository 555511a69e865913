// Model summaries and notes.

#include "game/model_info.h"

#include <gtest/gtest.h>

namespace {

// The textured flag picks both the opcode and the texture index, 14 with texture 0 or 5 with
// texture -1. This gives describeModel faces of either kind.
fy::BinFace face(bool textured, bool lit) {
  fy::BinFace f;
  f.opcode = textured ? 14 : 5;
  f.texture = textured ? 0 : -1;
  f.lit = lit;
  return f;
}

// Ten textured and two untextured faces make 12, all lit, and the first three are shiny. Counts of
// zero, such as "0 unlit", are left out of the text. A magnify other than 1 is printed, then the
// cycle-frame count.
TEST(ModelSummary, CountsEachKindOfFace) {
  fy::BinModel m;
  for (int i = 0; i < 12; ++i) m.faces.push_back(face(i < 10, true));
  for (int i = 0; i < 3; ++i) m.faces[i].shiny = true;
  m.magnify = 2.0f;
  m.cycleFrames = {"A", "B", "C", "D"};
  EXPECT_EQ(fy::describeModel(m),
            "12 faces: 10 textured, 2 untextured, 12 lit, 3 shiny; magnify 2; 4 texture-cycle "
            "frames");

  // Each flag is set on a different face, so each is counted once. With no textured and no lit
  // face, only the untextured and unlit counts appear.
  fy::BinModel plain;
  for (int i = 0; i < 3; ++i) plain.faces.push_back(face(false, false));
  plain.faces[0].cutout = plain.faces[1].transparent = plain.faces[2].twoSided = true;
  EXPECT_EQ(fy::describeModel(plain),
            "3 faces: 3 untextured, 3 unlit, 1 cutout, 1 transparent, 1 two-sided");
}

// An empty model reports only "0 faces", even with magnify 2. A magnify of 1 is omitted. 4/3
// prints with six significant digits as 1.33333.
TEST(ModelSummary, MagnifyAndEmptyModels) {
  fy::BinModel empty;
  empty.magnify = 2.0f;
  EXPECT_EQ(fy::describeModel(empty), "0 faces");
  fy::BinModel m;
  m.faces.push_back(face(false, false));
  m.faces.back().lit = false;
  const std::pair<float, const char*> cases[] = {
      {0.5f, "1 faces: 1 untextured, 1 unlit; magnify 0.5"},
      {1.0f, "1 faces: 1 untextured, 1 unlit"},
      {4.0f / 3.0f, "1 faces: 1 untextured, 1 unlit; magnify 1.33333"}};
  for (const auto& [magnify, text] : cases) {
    m.magnify = magnify;
    EXPECT_EQ(fy::describeModel(m), text);
  }
}

// The quiet model gives no notes under either flag set. The busy model's expected list fixes the
// five notes and their order.
TEST(ModelNotes, EachNoteInItsOrder) {
  fy::BinModel quiet;
  quiet.faces.push_back(face(true, true));
  EXPECT_TRUE(fy::modelNotes(quiet, {true, false, true}).empty());
  EXPECT_TRUE(fy::modelNotes(quiet, {false, true, true}).empty());

  fy::BinModel busy = quiet;
  busy.faces.push_back(face(true, true));
  busy.faces.back().opcode = 56;
  // The counts are given out of order, and the expected note lists them by ascending opcode: 1,
  // 16, 29.
  busy.opcodeCounts = {{29, 1}, {1, 2}, {16, 4}};
  busy.endedWithoutEol = true;
  EXPECT_EQ(fy::modelNotes(busy, {true, true, false}),
            (std::vector<std::string>{
                "if placed as a facing tree in game, this model is a camera-facing billboard "
                "with no _N",
                "static props ignore _N alpha in game (instanced path); the mask only affects "
                "trucks and other non-instanced objects",
                "skipped opcodes: 1 x2, 16 x4, 29 x1",
                "the stream ends without an EOL record (accepted, as the engine does)",
                "Normals are green-up; Hexrally will render this relief inverted."}));
}

}  // namespace
