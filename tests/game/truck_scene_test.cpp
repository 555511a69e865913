// Truck part names and scene assembly: exact part positions, strips, notes
// and hostile values.

#include "game/truck_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/truck_file.h"
#include "tests/game/truck_test_support.h"

namespace {

using trucktest::TruckText;

// Runs the two steps in the order the scene needs: first the part models are chosen from the
// parsed truck, then the scene is built from those models.
fy::TruckScene sceneOf(const fy::TruckFile& truck) {
  return fy::buildTruckScene(truck, fy::truckPartModels(truck));
}

fy::TruckFile parse(const TruckText& t) {
  return fy::parseTruckFile(t.text(), "TEST.TRK");
}

// The transform is a column-major 4x4 matrix, so elements 12 to 14 hold its translation. The
// angle-matrix test at the end shows this.
std::array<float, 3> translationOf(const fy::TruckPart& part) {
  return {part.transform[12], part.transform[13], part.transform[14]};
}

void expectNear(const std::array<float, 3>& actual, const std::array<float, 3>& expected,
                const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " [" << i << "]";
}

// Notes are compared as exact text, so any change to the wording of a note must be made here too.
const char* const kUnsetV2 =
    "superiorAxlebarOffset is unset (v2 trucks never read it): the engine's vehicle holds zero "
    "there, so the second axle-bar pair is drawn on top of the first";
const char* const kBadValue =
    "a .trk value was not a finite number in range: the engine's int cast is undefined there, 0 "
    "is used";

// Version 1 appends .bin to the body, uses the wheel model as it is for all four wheels, and
// ignores axleModel. Version 2 keeps a body that already has an extension and builds the wheels as
// base + 16r/16l. Version 3 falls back to powerbig.bin, axle.bin and wheel13.bin when the body,
// axle or wheel base is empty.
TEST(TruckParts, ModelNamesByVersion) {
  fy::TruckFile v1;
  v1.version = 1;
  v1.body = "rig";
  v1.wheelBase = "tire.bin";
  v1.axleModel = "ignored.bin";
  const fy::TruckPartModels a = fy::truckPartModels(v1);
  EXPECT_EQ(a.body, "rig.bin");
  EXPECT_EQ(a.wheels, (std::array<std::string, 4>{"tire.bin", "tire.bin", "tire.bin", "tire.bin"}));
  EXPECT_EQ(a.axle, "axle.bin");
  EXPECT_FALSE(a.driveshaft);
  EXPECT_FALSE(a.hasAxleBars);

  fy::TruckFile v2 = v1;
  v2.version = 2;
  v2.wheelBase = "big";
  v2.body = "rig.b";
  const fy::TruckPartModels b = fy::truckPartModels(v2);
  EXPECT_EQ(b.body, "rig.b");
  EXPECT_EQ(b.wheels,
            (std::array<std::string, 4>{"big16r.bin", "big16l.bin", "big16r.bin", "big16l.bin"}));
  EXPECT_EQ(b.axle, "ignored.bin");
  EXPECT_EQ(b.driveshaft, std::optional<std::string>("drvshaft.bin"));
  EXPECT_TRUE(b.hasAxleBars);

  fy::TruckFile v3 = v2;
  v3.version = 3;
  v3.body.clear();
  v3.axleModel.clear();
  const fy::TruckPartModels c = fy::truckPartModels(v3);
  EXPECT_EQ(c.body, "powerbig.bin");
  EXPECT_EQ(c.wheels, (std::array<std::string, 4>{"big16fr.bin", "big16fl.bin", "big16rr.bin",
                                                  "big16rl.bin"}));
  EXPECT_EQ(c.axle, "axle.bin");
  v3.wheelBase.clear();
  EXPECT_EQ(fy::truckPartModels(v3).wheels[3], "wheel13.bin");
}

// The version line "TRUCK" has neither '.' nor '2', so TruckText writes no axle, shock, bar or
// mount lines. The parts come in this order: front axle, rear axle, then wheels 1, 0, 3 and 2,
// then the body with an identity matrix. Each wheel's z is negated: 5 becomes -5 and -4 becomes 4.
TEST(TruckScene, VersionOneHasNoBarsOrShafts) {
  TruckText t;
  t.versionLine = "TRUCK";
  t.body = "rig";
  t.wheel = "tire.bin";
  const fy::TruckScene scene = sceneOf(parse(t));
  ASSERT_EQ(scene.parts.size(), 7u);
  const char* models[] = {"axle.bin", "axle.bin", "tire.bin", "tire.bin",
                          "tire.bin", "tire.bin", "rig.bin"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(scene.parts[i].model, models[i]);
  // The axle sits at x = 0, at the height of its right wheel: -1 at the front and -1.5 at the
  // rear.
  expectNear(translationOf(scene.parts[0]), {0, -1, -5}, "front axle");
  expectNear(translationOf(scene.parts[1]), {0, -1.5f, 4}, "rear axle");
  expectNear(translationOf(scene.parts[2]), {-3, -1, -5}, "wheel 1");
  expectNear(translationOf(scene.parts[3]), {3, -1, -5}, "wheel 0");
  expectNear(translationOf(scene.parts[4]), {-3, -1.5f, 4}, "wheel 3");
  expectNear(translationOf(scene.parts[5]), {3, -1.5f, 4}, "wheel 2");
  EXPECT_EQ(scene.parts[6].transform,
            (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(scene.strips.empty());
  EXPECT_TRUE(scene.notes.empty());
}

// In version 2 each axle is two parts followed by its driveshaft, and the wheels and body come
// after. Version 2 never reads the superior offset, so the only note is kUnsetV2.
TEST(TruckScene, VersionTwoPartsStripsAndDriveshafts) {
  const fy::TruckScene scene = sceneOf(parse(TruckText()));
  const char* models[] = {"axle2.bin",  "axle2.bin",    "drvshaft.bin", "axle2.bin",
                          "axle2.bin",  "drvshaft.bin", "big16l.bin",   "big16r.bin",
                          "big16l.bin", "big16r.bin",   "rigbody.bin"};
  ASSERT_EQ(scene.parts.size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(scene.parts[i].model, models[i]) << i;
  EXPECT_EQ(scene.notes, std::vector<std::string>{kUnsetV2});

  // Front driveshaft: O = 4, D = -0.5, centred at (0, -0.75, -3) and
  // stretched to P = sqrt(16.25) along its z axis.
  const auto& front = scene.parts[2].transform;
  expectNear({front[12], front[13], front[14]}, {0, -0.75f, -3}, "front shaft");
  const float p = std::sqrt(16.25f);
  EXPECT_NEAR(std::hypot(front[8], front[9], front[10]), p, 1e-4);
  EXPECT_NEAR(std::atan2(front[9], front[10]), std::acos(4 / p), 2e-4);
  // Rear shaft: it runs from z = -1 to 4 (O = 5), and its height goes from -0.5 to the axle's -1.5
  // (D = -1). That gives length sqrt(26) and centre (0, -1, 1.5).
  const auto& rear = scene.parts[5].transform;
  expectNear({rear[12], rear[13], rear[14]}, {0, -1, 1.5f}, "rear shaft");
  EXPECT_NEAR(std::hypot(rear[8], rear[9], rear[10]), std::sqrt(26.0f), 1e-4);
  EXPECT_LT(rear[10], 0);  // turned half a turn

  // There are 16 strips in groups. Group 0 holds the first front bar pair, group 1 the front
  // shocks, group 2 the second front bar pair, and group 3 onward the rear strips. The asserted
  // coordinates are in feet, that is engine units divided by 256.
  ASSERT_EQ(scene.strips.size(), 16u);
  const fy::TruckStrip& bar = scene.strips[0];
  expectNear(bar.a, {2, -335 / 256.0f, -1201 / 256.0f}, "front bar a");
  expectNear(bar.b, {230 / 256.0f, -728 / 256.0f, -2}, "front bar b");
  EXPECT_EQ(bar.kind, 11);
  EXPECT_FALSE(bar.shock);
  EXPECT_FLOAT_EQ(bar.halfWidth, 0.16f);
  EXPECT_EQ(bar.group, 0);
  expectNear(scene.strips[1].a, {-2, -335 / 256.0f, -1201 / 256.0f}, "mirrored bar a");
  expectNear(scene.strips[1].b, {-230 / 256.0f, -728 / 256.0f, -2}, "mirrored bar b");

  // h is the shock's lower end, 172 units below its top at y = 0.
  const float h = -172 / 256.0f;
  const fy::TruckStrip& shock = scene.strips[2];
  expectNear(shock.a, {2.1171875f, 0, -1351 / 256.0f}, "shock a");
  expectNear(shock.b, {2.1171875f, h, -1351 / 256.0f}, "shock b");
  EXPECT_EQ(shock.kind, 19);
  EXPECT_EQ(shock.vertical, 1);
  EXPECT_TRUE(shock.shock);
  EXPECT_FLOAT_EQ(shock.halfWidth, 0.15f);
  EXPECT_EQ(shock.group, 1);
  expectNear(scene.strips[3].a, {2.1171875f, 0, -1208 / 256.0f}, "second shock a");
  // The second shock's two ends differ by one unit in z (-1208 and -1209). The expected values
  // keep that difference exactly.
  expectNear(scene.strips[3].b, {2.1171875f, h, -1209 / 256.0f}, "second shock b");
  expectNear(scene.strips[4].a, {-2.1171875f, 0, -1351 / 256.0f}, "mirrored shock");

  // The second pair coincides with the first while the offset is unset.
  EXPECT_EQ(scene.strips[6].a, scene.strips[0].a);
  EXPECT_EQ(scene.strips[6].b, scene.strips[0].b);
  EXPECT_EQ(scene.strips[6].group, 2);
  EXPECT_EQ(scene.strips[8].group, 3);
  EXPECT_EQ(scene.strips[15].group, 5);
  // Rear bars: n = 79, z = -1024, y = -384.
  expectNear(scene.strips[8].a, {2, -463 / 256.0f, 945 / 256.0f}, "rear bar a");
}

// The version line "3.0" contains '.', so the axle lines are written. Version 3 also reads the
// last triple, so a set offset gives no note.
TEST(TruckScene, SecondBarPairUsesTheSuperiorOffset) {
  TruckText t;
  t.versionLine = "3.0";
  t.lastTriple = "100.5,-20.5,3";
  const fy::TruckScene scene = sceneOf(parse(t));
  EXPECT_TRUE(scene.notes.empty());
  // Front: r = E(100.5 - 79.36) = 21; m2 = E(-768 + 39.68 + 3) = -725.
  expectNear(scene.strips[6].a, {2, (-256 + 21) / 256.0f, -1201 / 256.0f}, "front second bar a");
  expectNear(scene.strips[6].b, {230 / 256.0f, -725 / 256.0f, -2}, "front second bar b");
  // Rear: r = E(-20.5 - 79.36) = -99.
  expectNear(scene.strips[14].a, {2, (-384 - 99) / 256.0f, 945 / 256.0f}, "rear second bar a");

  // When the version 3 file has no final line, the note gives a different reason from the version
  // 2 one.
  t.lastTriple.reset();
  EXPECT_EQ(sceneOf(parse(t)).notes,
            std::vector<std::string>{
                "superiorAxlebarOffset is unset (no value could be read from this v3 file's "
                "line): the engine's vehicle holds zero there, so the second axle-bar pair is "
                "drawn on top of the first"});
}

// Only the axle bar mount changes here. The sign of its x decides which side the bar's inner end
// lands on, at ±230 units.
TEST(TruckScene, MountPullAndHeightClamp) {
  const auto barEnd = [](const char* mount) {
    TruckText t;
    t.axleBarMount = mount;
    return sceneOf(parse(t)).strips[0].b;
  };
  EXPECT_FLOAT_EQ(barEnd("1.0,-3.0,0")[0], 230 / 256.0f);
  EXPECT_FLOAT_EQ(barEnd("-1.0,-3.0,0")[0], -230 / 256.0f);
  // m = E(AY + 39.68): AY = -512 for -1 ft (clamped), -768 for -3 ft.
  EXPECT_FLOAT_EQ(barEnd("1.0,-1.0,0")[1], -472 / 256.0f);
  EXPECT_FLOAT_EQ(barEnd("1.0,-3.0,0")[1], -728 / 256.0f);
}

// With z = 6 at the front and -6 at the rear the sum is 12 ft, over the 11.6 ft limit. The wheels
// are still drawn at those values.
TEST(TruckScene, LongWheelbaseNote) {
  TruckText t;
  t.versionLine = "TRUCK";
  t.wheels[8] = t.wheels[9] = "6";
  t.wheels[10] = t.wheels[11] = "-6";
  EXPECT_EQ(sceneOf(parse(t)).notes,
            std::vector<std::string>{
                "front + rear wheel z exceeds 11.6 ft: the sim clamps its wheelbase, but the "
                "engine draws the raw .trk z, as here"});
}

// The y entries are 0, -1, 0 and -2 for wheels 0 to 3. Both axles take the y of their right wheel
// (wheels 0 and 2), which is 0. Left wheel 1 is drawn at that height too, not at its own -1.
TEST(TruckScene, AxlesTakeTheHeightOfTheirRightWheel) {
  TruckText t;
  t.versionLine = "TRUCK";
  t.wheels = {"3", "-3", "3", "-3", "0", "-1", "0", "-2", "5", "5", "-4", "-4"};
  const fy::TruckScene scene = sceneOf(parse(t));
  EXPECT_FLOAT_EQ(scene.parts[0].transform[13], 0.0f);
  EXPECT_FLOAT_EQ(scene.parts[1].transform[13], 0.0f);
  EXPECT_FLOAT_EQ(scene.parts[2].transform[13], 0.0f);  // wheel 1 too
}

// An infinite z for wheel 0 is replaced by 0 for both the front axle and wheel 0. The same value
// still trips the wheelbase check, and it drops the front driveshaft, which leaves 10 parts.
// kBadValue comes last among the notes.
TEST(TruckScene, HostileValuesBecomeZeroWithANote) {
  TruckText t;
  t.wheels[8] = "inf";  // wheel 0 z
  const fy::TruckScene scene = sceneOf(parse(t));
  EXPECT_FLOAT_EQ(scene.parts[0].transform[14], 0.0f);
  EXPECT_EQ(scene.parts[6].model, "big16r.bin");  // wheel 0
  EXPECT_FLOAT_EQ(scene.parts[6].transform[14], 0.0f);
  // The front driveshaft's O is infinite.
  EXPECT_EQ(scene.notes,
            (std::vector<std::string>{kUnsetV2,
                                      "front + rear wheel z exceeds 11.6 ft: the sim clamps its "
                                      "wheelbase, but the engine draws the raw .trk z, as here",
                                      "driveshaft skipped (front axle): its length or pitch is "
                                      "not finite (a hostile .trk value)",
                                      kBadValue}));
  // This is one part fewer than the 11 in the version 2 scene above.
  EXPECT_EQ(scene.parts.size(), 10u);

  // NaN and huge values anywhere give the note and only finite numbers.
  const char* hostile[] = {"nan", "-nan", "3e38", "2000000000", "-inf"};
  // Each hostile value is tried in every wheel field and in both mounts. Each time, the last note
  // must be kBadValue, and no part or strip coordinate may be left non-finite.
  for (const char* value : hostile) {
    for (std::size_t field = 0; field < 12; ++field) {
      TruckText h;
      h.wheels[field] = value;
      h.axleBarMount = std::string(value) + "," + value + "," + value;
      h.driveshaftMount = h.axleBarMount;
      const fy::TruckScene s = sceneOf(parse(h));
      EXPECT_EQ(s.notes.back(), kBadValue) << value << " " << field;
      for (const fy::TruckPart& part : s.parts)
        for (float f : part.transform) EXPECT_TRUE(std::isfinite(f)) << value;
      for (const fy::TruckStrip& strip : s.strips)
        for (float f : {strip.a[0], strip.a[1], strip.a[2], strip.b[0], strip.b[1], strip.b[2]})
          EXPECT_TRUE(std::isfinite(f)) << value;
    }
  }
}

// A NaN in the mount's height alone is enough to raise the note.
TEST(TruckScene, NanMountHeightIsReported) {
  TruckText t;
  t.axleBarMount = "1,nan,0";
  EXPECT_EQ(sceneOf(parse(t)).notes.back(), kBadValue);
}

TEST(TruckScene, LargeOffsetsDoNotWrap) {
  // Each value fits the engine's range, their sums do not fit 32 bits.
  fy::TruckFile truck = parse(TruckText());
  truck.wheels[0][1] = 7.8e6f;  // y = 1,996,800,000 units
  truck.superiorAxlebarOffset = std::array<float, 3>{1.9e9f, 0, 0};
  const fy::TruckScene scene = sceneOf(truck);
  // The sum is formed in double precision, and the result is checked as a ratio, because single
  // precision cannot hold it to the unit.
  const float expected = static_cast<float>((1996800000.0 + 1899999920.0) / 256);
  EXPECT_NEAR(scene.strips[6].a[1] / expected, 1.0f, 1e-5);
}

TEST(TruckScene, AngleMatrixWithoutAnglesIsATranslation) {
  // The arguments are three angles, a scale, then x, y and z in engine units. 256, 512 and 768
  // divided by 256 give 1, 2 and 3, and z is negated to -3.
  EXPECT_EQ(fy::truckAngleMatrix(0, 0, 0, 1.0, 256, 512, 768),
            (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, -3, 1}));
  // A quarter-turn yaw, as the BIN sub-call record with z negated.
  const auto m = fy::truckAngleMatrix(0, 0, 16384, 2.0, 0, 0, 0);
  // Column 2 (elements 8 to 10) is the image of local z, scaled by 2.
  EXPECT_NEAR(m[8], -2.0f, 1e-6);  // local z scaled by 2 points along -x
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  EXPECT_NEAR(m[2], 1.0f, 1e-6);
}

}  // namespace
