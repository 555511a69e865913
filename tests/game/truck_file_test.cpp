// Truck file parsing: line buffer rules, shifts, sections and errors.

#include "game/truck_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "tests/game/truck_test_support.h"

namespace {

using trucktest::TruckText;

// Every parse uses one file name, which begins each expected error message.
fy::TruckFile parse(const std::string& text) {
  return fy::parseTruckFile(text, "TEST.TRK");
}

// Returns "(no error)" when nothing is thrown, so a missing error shows in the comparison.
std::string parseError(const std::string& text) {
  try {
    parse(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

// A first line that is not a number, such as TRUCK, gives version 1.
TEST(TruckFile, VersionLine) {
  const std::pair<const char*, int> cases[] = {{"3.0", 3}, {"2", 2}, {"TRUCK", 1}, {"v2.5", 3}};
  for (const auto& [line, version] : cases) {
    TruckText t;
    t.versionLine = line;
    EXPECT_EQ(parse(t.text()).version, version) << line;
  }
}

TEST(TruckFile, VersionTwoFields) {
  const fy::TruckFile truck = parse(TruckText().text());
  EXPECT_EQ(truck.version, 2);
  EXPECT_EQ(truck.name, "Test Rig");
  EXPECT_EQ(truck.body, "rigbody");
  EXPECT_EQ(truck.wheelBase, "big");
  EXPECT_EQ(truck.axleModel, "axle2.bin");
  EXPECT_EQ(truck.shockTexture, "shock2.raw");
  EXPECT_EQ(truck.axleBarTexture, "axlebar2.raw");
  EXPECT_EQ(truck.axleBarMount, (std::array<float, 3>{1.0f, -3.0f, 2.0f}));
  EXPECT_EQ(truck.driveshaftMount, (std::array<float, 3>{0.0f, -0.5f, 1.0f}));
  EXPECT_EQ(truck.wheels[0], (std::array<float, 3>{3, -1, 5}));
  EXPECT_EQ(truck.wheels[1], (std::array<float, 3>{-3, -1, 5}));
  EXPECT_EQ(truck.wheels[2], (std::array<float, 3>{3, -1.5f, -4}));
  EXPECT_EQ(truck.wheels[3], (std::array<float, 3>{-3, -1.5f, -4}));
  EXPECT_FALSE(truck.superiorAxlebarOffset);
}

// Version 1 takes fixed default names for the axle model and textures and a zero axle bar mount,
// but still reads wheel positions.
TEST(TruckFile, VersionOneUsesTheDefaultNames) {
  TruckText t;
  t.versionLine = "TRUCK";
  const fy::TruckFile truck = parse(t.text());
  EXPECT_EQ(truck.axleModel, "axle.bin");
  EXPECT_EQ(truck.shockTexture, "shock.raw");
  EXPECT_EQ(truck.axleBarTexture, "axlebar.raw");
  EXPECT_EQ(truck.axleBarMount, (std::array<float, 3>{}));
  EXPECT_EQ(truck.wheels[2], (std::array<float, 3>{3, -1.5f, -4}));
}

// CRLF line ends read like LF, and a Ctrl-Z ends the text, so the N section and 99 after it change
// nothing.
TEST(TruckFile, CrLfAndCtrlZ) {
  const std::string lf = TruckText().text();
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const fy::TruckFile a = parse(lf);
  const fy::TruckFile b = parse(crlf + "\x1aN\n99\n");
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.wheels, b.wheels);
  EXPECT_EQ(a.axleBarTexture, b.axleBarTexture);
  // A lone carriage return stays part of the text.
  TruckText t;
  t.name = "Ri\rg";
  EXPECT_EQ(parse(t.text()).name, "Ri\rg");
}

// Names keep at most 31 characters, and the rest of a long name line is dropped without moving the
// following fields.
TEST(TruckFile, LongLines) {
  TruckText longName;
  longName.name = std::string(100, 'N');
  const fy::TruckFile a = parse(longName.text());
  EXPECT_EQ(a.name, std::string(31, 'N'));
  EXPECT_EQ(a.body, "rigbody");

  TruckText fortyName;
  fortyName.name = std::string(40, 'F');
  const fy::TruckFile b = parse(fortyName.text());
  EXPECT_EQ(b.name, std::string(31, 'F'));
  EXPECT_EQ(b.wheels, parse(TruckText().text()).wheels);

  // A 100-character line 1: its last 21 characters are read as the name.
  const std::string line1 = std::string(79, 'V') + "2" + std::string(20, 'x');
  // The all-V start gives no number, so version 1; "body model" then serves as the body label line
  // and rig as the body.
  const fy::TruckFile c = parse(line1 + "\nbody model\nrig\n");
  EXPECT_EQ(c.version, 1);
  EXPECT_EQ(c.name, "2" + std::string(20, 'x'));
  EXPECT_EQ(c.body, "rig");
}

// A value that fails to read, or text left after a number as in 1e, costs one extra field that
// also reads 0, moving later values one field on; the x of all four wheels is read before any y.
TEST(TruckFile, UnreadableValueShiftsTheFollowingFields) {
  TruckText t;
  t.wheels = {"abc", "11", "12", "13", "-1", "-1", "-1.5", "-1.5", "5", "5", "-4", "-4"};
  const fy::TruckFile truck = parse(t.text());
  EXPECT_EQ(truck.wheels[0][0], 0.0f);
  EXPECT_EQ(truck.wheels[1][0], 0.0f);
  EXPECT_EQ(truck.wheels[2][0], 11.0f);
  EXPECT_EQ(truck.wheels[3][0], 12.0f);
  EXPECT_EQ(truck.wheels[0][1], 13.0f);

  TruckText e = t;
  e.wheels[0] = "1e";
  const fy::TruckFile shifted = parse(e.text());
  EXPECT_EQ(shifted.wheels[0][0], 1.0f);
  EXPECT_EQ(shifted.wheels[1][0], 0.0f);
  EXPECT_EQ(shifted.wheels[2][0], 11.0f);

  // Infinities and NaN are accepted in the z values, while the last keeps its -4.
  TruckText i;
  i.wheels[8] = "inf";
  i.wheels[9] = "-Infinity";
  i.wheels[10] = "nan";
  const fy::TruckFile special = parse(i.text());
  EXPECT_TRUE(std::isinf(special.wheels[0][2]));
  EXPECT_LT(special.wheels[1][2], 0.0f);
  EXPECT_TRUE(std::isinf(special.wheels[1][2]));
  EXPECT_TRUE(std::isnan(special.wheels[2][2]));
  EXPECT_EQ(special.wheels[3][2], -4.0f);
}

// Counts values up to the first one not followed straight by a comma; a space before the comma
// stops it, a space after does not, and the reader stays just past the last value read.
TEST(TruckFile, NumberListsNeedCommasRightAfterTheNumber) {
  const std::pair<const char*, int> cases[] = {{"1, 2, 3", 3},      {"1 ,2,3", 1}, {"1,,3", 1},
                                               {".5,-2e1,+.25", 3}, {"., 2", 0},   {"1,x", 1}};
  for (const auto& [text, count] : cases) {
    fy::TruckTextReader in(text);
    float values[3] = {};
    EXPECT_EQ(in.readFloats(values, 3, true), count) << text;
  }
  fy::TruckTextReader in(".5,-2e1,+.25 next");
  float values[3] = {};
  in.readFloats(values, 3, true);
  EXPECT_EQ(values[0], 0.5f);
  EXPECT_EQ(values[1], -20.0f);
  EXPECT_EQ(values[2], 0.25f);
  std::string word;
  in.readWord(word);
  EXPECT_EQ(word, "next");
}

// Out-of-range values clamp to the int32 limits, a leading plus is accepted, and a failed read
// returns false leaving the target unchanged.
TEST(TruckFile, IntegersSaturate) {
  fy::TruckTextReader in(" 99999999999 -99999999999 +7 x");
  std::int32_t v = 0;
  ASSERT_TRUE(in.readInt(v));
  EXPECT_EQ(v, 2147483647);
  ASSERT_TRUE(in.readInt(v));
  EXPECT_EQ(v, -2147483647 - 1);
  ASSERT_TRUE(in.readInt(v));
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(in.readInt(v));
  EXPECT_EQ(v, 7);
}

// Other sections may precede the lights; 14 lights parse, 15 throw. With version 3 a last triple
// of one number fills the rest with 0.
TEST(TruckFile, LightSections) {
  const auto lights = [](int count) {
    std::string s = "N lights\n" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
      s += "light\n1\ncolour\n1,1,1,1\npos\n0,1,2\ndir\n0,0,1,flare.raw\nkind\nhead\nflags\n1,2\n";
    return s;
  };
  TruckText t;
  t.versionLine = "3.0";
  t.sections = "I info\nsomething\nW words\na b c\n" + lights(14);
  t.lastTriple = "2.5";
  const fy::TruckFile ok = parse(t.text());
  ASSERT_TRUE(ok.superiorAxlebarOffset);
  EXPECT_EQ(*ok.superiorAxlebarOffset, (std::array<float, 3>{2.5f, 0, 0}));

  t.sections = lights(15);
  EXPECT_EQ(parseError(t.text()), "TEST.TRK: too many lights (15, the engine's maximum is 14)");
}

// Without a readable final triple, superiorAxlebarOffset stays unset.
TEST(TruckFile, VersionThreeLastTriple) {
  TruckText t;
  t.versionLine = "3.0";
  EXPECT_FALSE(parse(t.text()).superiorAxlebarOffset);
  t.lastTriple = "1,2,3";
  EXPECT_EQ(*parse(t.text()).superiorAxlebarOffset, (std::array<float, 3>{1, 2, 3}));
  t.lastTriple = "none";
  EXPECT_FALSE(parse(t.text()).superiorAxlebarOffset);
}

// Missing later lines leave their fields empty instead of failing, and both "2" and "2\n" give the
// name "2" rather than the empty-name error.
TEST(TruckFile, ShortTexts) {
  const fy::TruckFile early = parse("2\nRig\nbody\nrig\nwheel\nbig\n");
  EXPECT_EQ(early.wheelBase, "big");
  EXPECT_EQ(early.axleModel, "");
  EXPECT_EQ(early.shockTexture, "");
  EXPECT_EQ(early.axleBarTexture, "");

  const fy::TruckFile single = parse("2");
  EXPECT_EQ(single.version, 2);
  EXPECT_EQ(single.name, "2");
  EXPECT_EQ(parse("2\n").name, "2");
}

// The empty name line is caught with LF or CRLF ends, and a line of only "\r" before its CRLF
// counts as empty too.
TEST(TruckFile, EmptyNameLine) {
  const std::string expected =
      "TEST.TRK: truck name line (line 2) is empty (the engine aborts with \"Hose name!\")";
  EXPECT_EQ(parseError("2\n\nbody\n"), expected);
  EXPECT_EQ(parseError("2\r\n\r\nbody\n"), expected);
  EXPECT_EQ(parseError("2\n\r\r\n"), expected);
}

}  // namespace
