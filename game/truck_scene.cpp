/*
 * Turns a parsed truck into its parts' model file names and a scene of placed models, suspension
 * strips and notes. buildTruckScene converts wheel and mount values from feet to integer 1/256-ft
 * units through a single EngineInts. That converter zeroes any non-finite or out-of-range value
 * and remembers it for one closing note. The axles, with their bars, shocks and driveshaft, then
 * the wheels and body, are placed from those integers, converted back to feet with z negated.
 */
#include "game/truck_scene.h"

#include <cmath>

namespace fy {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kPi = 3.14159265f;
constexpr float kRadiansToTurn = 10430.378f;  // 65536 / 2 pi
constexpr double kMaxEngineValue = 2000000000.0;
constexpr float kBarEnd = 2.0f;
constexpr float kShockEnd = 2.1171875f;  // 542 / 256

using Vec3 = std::array<float, 3>;

// The game's casts of doubles to its integer units. A value that is not a
// finite number in range becomes 0 and marks the scene.
class EngineInts {
 public:
  std::int32_t operator()(double v) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxEngineValue) {
      bad_ = true;
      return 0;
    }
    // Truncates toward zero: 1.9 gives 1 and -1.9 gives -1.
    return static_cast<std::int32_t>(v);
  }
  bool bad() const { return bad_; }

 private:
  bool bad_ = false;
};

std::array<float, 16> translation(double x, double y, double z) {
  return {1,
          0,
          0,
          0,
          0,
          1,
          0,
          0,
          0,
          0,
          1,
          0,
          static_cast<float>(x),
          static_cast<float>(y),
          static_cast<float>(z),
          1};
}

float units(double v) {
  return static_cast<float>(v / 256.0);
}

struct Mounts {
  std::int32_t ax, ay, az;
};

struct Axle {
  bool front;
  double sign;        // +1 front, -1 rear
  std::size_t wheel;  // 0 front, 2 rear
  // Front 0, rear 3; the strips use group for the first bar pair, group + 1 for the shocks and
  // group + 2 for the second bar pair.
  std::int32_t group;
  std::int32_t y, z;
};

TruckStrip strip(Vec3 a, Vec3 b, bool shock, std::int32_t group) {
  TruckStrip s;
  s.a = a;
  s.b = b;
  s.halfWidth = shock ? 0.15f : 0.16f;
  s.vertical = shock ? 1 : 0;
  s.kind = shock ? 19 : 11;
  s.shock = shock;
  s.group = group;
  return s;
}

// A bar from the axle end at height barY to the mount, and its mirror.
void addBarPair(TruckScene& scene, const Axle& axle, const Mounts& mounts, double barY,
                std::int32_t mountY, std::int32_t n, std::int32_t group) {
  const float y = units(barY);
  // Both ends of the pair sit at z = -(n + axle z) / 256 and x = ±2 ft; the mirrored strip negates
  // the x of both ends.
  const float z = units(-(static_cast<double>(n) + axle.z));
  const Vec3 b{units(mounts.ax), units(mountY), units(-static_cast<double>(mounts.az))};
  scene.strips.push_back(strip({kBarEnd, y, z}, b, false, group));
  scene.strips.push_back(strip({-kBarEnd, y, z}, {-b[0], b[1], b[2]}, false, group));
}

void addShocks(TruckScene& scene, const Axle& axle, EngineInts& E) {
  // The offsets are truncated on their own or with the axle z, so the two ends can differ by 1/256
  // ft. For the front axle at z = -512, p + z is 71 - 512 = -441, while u is E(-440.32) = -440.
  const std::int32_t p = E(axle.sign * 71.68);
  const std::int32_t q = E(axle.sign * -71.68);
  const std::int32_t u = E(axle.sign * 71.68 + axle.z);
  const std::int32_t v = E(axle.z - axle.sign * 71.68);
  const float h = units(static_cast<double>(axle.y) + 84);
  for (float x : {kShockEnd, -kShockEnd}) {
    scene.strips.push_back(strip({x, 0, units(-static_cast<double>(u))},
                                 {x, h, units(-(static_cast<double>(p) + axle.z))}, true,
                                 axle.group + 1));
    scene.strips.push_back(strip({x, 0, units(-static_cast<double>(v))},
                                 {x, h, units(-(static_cast<double>(q) + axle.z))}, true,
                                 axle.group + 1));
  }
}

void addDriveshaft(TruckScene& scene, const TruckFile& truck, const std::string& model,
                   const Axle& axle, EngineInts& E) {
  const Vec3& b = truck.driveshaftMount;
  // o is the horizontal run from the driveshaft mount to the axle's wheel z and d is the rise. p
  // is the length, and q is the pitch from acos(o / p) with the ratio clamped. Example: o = 3 and
  // d = 4 give p = 5 and q ≈ 0.927, negated because d > 0, which becomes the turn E(-9672.2) =
  // -9672.
  const float o = axle.front ? truck.wheels[0][2] - b[2] : b[2] - truck.wheels[2][2];
  const float d = truck.wheels[axle.wheel][1] - b[1];
  float p = std::sqrt(d * d + o * o);
  if (p == 0.0f) p = 1.0f;
  const float ratio = o / p;
  float q = ratio <= -1.0f ? kPi : ratio >= 1.0f ? 0.0f : std::acos(ratio);
  if (d > 0) q = -q;
  // NaN passes through the clamps above, so the part is skipped with a note instead.
  if (!std::isfinite(p) || !std::isfinite(q) || !std::isfinite(o) || !std::isfinite(d)) {
    scene.notes.push_back(std::string("driveshaft skipped (") + (axle.front ? "front" : "rear") +
                          " axle): its length or pitch is not finite (a hostile .trk value)");
    return;
  }
  const float turn = q * kRadiansToTurn;
  // The model's local z is stretched by the length p and centred halfway along the run; the rear
  // driveshaft is turned by 32768, half a turn.
  scene.parts.push_back(
      {model, truckAngleMatrix(E(turn), 0, axle.front ? 0 : 32768, p, 0,
                               E((static_cast<double>(b[1]) + d * 0.5) * 256),
                               E((static_cast<double>(o) * 0.5 * axle.sign + b[2]) * 256))});
}

void addAxle(TruckScene& scene, const TruckFile& truck, const TruckPartModels& models,
             const Mounts& mounts, const Axle& axle, EngineInts& E) {
  const auto axleMatrix = translation(0, units(axle.y), units(-static_cast<double>(axle.z)));
  scene.parts.push_back({models.axle, axleMatrix});
  if (!models.hasAxleBars) return;
  scene.parts.push_back({models.axle, axleMatrix});
  // n is -79 for the front axle and 79 for the rear; m is the mount height plus 39.68 units,
  // truncated.
  const std::int32_t n = E(axle.sign * -79.36);
  const std::int32_t m = E(mounts.ay + 39.68);
  addBarPair(scene, axle, mounts, static_cast<double>(axle.y) - 79, m, n, axle.group);
  addShocks(scene, axle, E);
  // The front takes s[0], the rear s[1], and s[2] raises the mount. An unset offset reads as
  // zeros, giving r = -79 and m2 = m, so the second pair coincides with the first.
  const Vec3 s = truck.superiorAxlebarOffset.value_or(Vec3{});
  const std::int32_t r = E(static_cast<double>(axle.front ? s[0] : s[1]) - 79.36);
  const std::int32_t m2 = E(mounts.ay + 39.68 + E(s[2]));
  addBarPair(scene, axle, mounts, static_cast<double>(axle.y) + r, m2, n, axle.group + 2);
  if (models.driveshaft) addDriveshaft(scene, truck, *models.driveshaft, axle, E);
}

Mounts mountsOf(const TruckFile& truck, EngineInts& E) {
  const Vec3& a = truck.axleBarMount;
  // x moves 0.1 ft toward zero when positive and up by 0.1 otherwise: 1.5 gives 1.4, then 358.4,
  // truncated to 358.
  const double ax = a[0] > 0 ? a[0] - 0.1 : a[0] + 0.1;
  const float ay = a[1] * 256.0f;
  // A NaN height must stay NaN here so that the cast reports it.
  const float highest = std::isnan(ay) ? ay : std::fmin(ay, -512.0f);
  return {E(ax * 256), E(highest), E(a[2] * 256.0f)};
}

void addNotes(TruckScene& scene, const TruckFile& truck, const TruckPartModels& models) {
  if (models.hasAxleBars && !truck.superiorAxlebarOffset)
    scene.notes.push_back(std::string("superiorAxlebarOffset is unset (") +
                          (truck.version == 3 ? "no value could be read from this v3 file's line"
                                              : "v2 trucks never read it") +
                          "): the engine's vehicle holds zero there, so the second axle-bar pair "
                          "is drawn on top of the first");
  // The magnitudes of the front and rear wheel z are summed and compared with 11.6 ft; only a note
  // is added, and the drawn positions stay as they are.
  if (std::fabs(static_cast<double>(truck.wheels[0][2])) +
          std::fabs(static_cast<double>(truck.wheels[2][2])) >
      11.6)
    scene.notes.push_back(
        "front + rear wheel z exceeds 11.6 ft: the sim clamps its wheelbase, but the engine "
        "draws the raw .trk z, as here");
}

}  // namespace

TruckPartModels truckPartModels(const TruckFile& truck) {
  TruckPartModels models;
  const bool v1 = truck.version == 1;
  // A body word without a dot gets .bin appended; an empty one falls back to powerbig.bin.
  if (truck.body.empty())
    models.body = "powerbig.bin";
  else
    models.body = truck.body.find('.') == std::string::npos ? truck.body + ".bin" : truck.body;
  const std::string& w = truck.wheelBase;
  // Version 1 uses the word as is for all four wheels, v3 gets a suffix per corner, and any other
  // version gets r/l pairs shared by front and rear.
  if (w.empty())
    models.wheels = {"wheel13.bin", "wheel13.bin", "wheel13.bin", "wheel13.bin"};
  else if (v1)
    models.wheels = {w, w, w, w};
  else if (truck.version == 3)
    models.wheels = {w + "16fr.bin", w + "16fl.bin", w + "16rr.bin", w + "16rl.bin"};
  else
    models.wheels = {w + "16r.bin", w + "16l.bin", w + "16r.bin", w + "16l.bin"};
  models.axle = !v1 && !truck.axleModel.empty() ? truck.axleModel : "axle.bin";
  if (!v1) models.driveshaft = "drvshaft.bin";
  models.hasAxleBars = !v1;
  return models;
}

std::array<float, 16> truckAngleMatrix(std::int32_t a1, std::int32_t a2, std::int32_t a3,
                                       double scale, std::int32_t tx, std::int32_t ty,
                                       std::int32_t tz) {
  const auto sine = [](std::int32_t a) { return static_cast<float>(std::sin(a * kTwoPi / 65536)); };
  const auto cosine = [](std::int32_t a) {
    return static_cast<float>(std::cos(a * kTwoPi / 65536));
  };
  const float s1 = sine(a1), c1 = cosine(a1), s2 = sine(a2), c2 = cosine(a2), s3 = sine(a3),
              c3 = cosine(a3);
  const auto scaled = [scale](float v) { return static_cast<float>(v * scale); };
  return {s2 * s1 * s3 + c3 * c2,
          s2 * c1,
          s3 * c2 - s2 * s1 * c3,
          0,
          c2 * s1 * s3 - c3 * s2,
          c2 * c1,
          -(c2 * s1 * c3 + s3 * s2),
          0,
          scaled(-s3 * c1),
          scaled(s1),
          scaled(c3 * c1),
          0,
          units(tx),
          units(ty),
          units(-static_cast<double>(tz)),
          1};
}

TruckScene buildTruckScene(const TruckFile& truck, const TruckPartModels& models) {
  EngineInts E;
  std::array<std::int32_t, 4> x{}, y{}, z{};
  for (std::size_t i = 0; i < 4; ++i) {
    x[i] = E(static_cast<double>(truck.wheels[i][0]) * 256);
    // Both front wheels take wheel 0's height and both rear wheels wheel 2's, so each axle is
    // level.
    y[i] = E(static_cast<double>(truck.wheels[i < 2 ? 0 : 2][1]) * 256);
    z[i] = E(static_cast<double>(truck.wheels[i][2]) * 256);
  }
  const Mounts mounts = mountsOf(truck, E);
  TruckScene scene;
  addNotes(scene, truck, models);
  addAxle(scene, truck, models, mounts, {true, 1.0, 0, 0, y[0], z[0]}, E);
  addAxle(scene, truck, models, mounts, {false, -1.0, 2, 3, y[2], z[2]}, E);
  // Wheels are added front left, front right, rear left, rear right, as indexed in
  // TruckPartModels::wheels.
  for (std::size_t i : {1, 0, 3, 2})
    scene.parts.push_back({models.wheels[i], translation(units(x[i]), units(y[i]),
                                                         units(-static_cast<double>(z[i])))});
  scene.parts.push_back({models.body, translation(0, 0, 0)});
  // One note covers any number of bad values, since the flag only records that one occurred.
  if (E.bad())
    scene.notes.push_back(
        "a .trk value was not a finite number in range: the engine's int cast is undefined "
        "there, 0 is used");
  return scene;
}

}  // namespace fy
