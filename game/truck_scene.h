#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/truck_file.h"

namespace fy {

// The model file names of a truck's parts (in the game's MODELS folder).
struct TruckPartModels {
  std::string body;
  std::array<std::string, 4> wheels;  // front right, front left, rear right, rear left
  std::string axle;
  std::optional<std::string> driveshaft;
  bool hasAxleBars = false;
};

// One placed part: a model and its column-major 4 x 4 matrix from model
// space to truck space (right-handed, feet, Y up, z negated like the models).
struct TruckPart {
  std::string model;
  std::array<float, 16> transform{};
};

// One suspension strip, drawn as a flat textured quad.
struct TruckStrip {
  std::array<float, 3> a{};
  std::array<float, 3> b{};
  float halfWidth = 0.0f;
  std::int32_t vertical = 0;  // 1 for shocks, 0 for axle bars
  std::int32_t kind = 0;      // 11 axle bar, 19 shock
  bool shock = false;
  std::int32_t group = 0;
};

struct TruckScene {
  std::vector<TruckPart> parts;
  std::vector<TruckStrip> strips;
  std::vector<std::string> notes;
};

TruckPartModels truckPartModels(const TruckFile& truck);

// Places the parts and strips the way the game draws them. Never throws:
// hostile numbers become 0 with a note.
TruckScene buildTruckScene(const TruckFile& truck, const TruckPartModels& models);

// Rotation by three angles in 1/65536 of a turn (as the BIN sub-call record,
// carried into the z-negated frame), the local z axis scaled by scale, and a
// translation in 1/256 ft.
std::array<float, 16> truckAngleMatrix(std::int32_t a1, std::int32_t a2, std::int32_t a3,
                                       double scale, std::int32_t tx, std::int32_t ty,
                                       std::int32_t tz);

}  // namespace fy
