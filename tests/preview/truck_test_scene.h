#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/image.h"
#include "game/bin_model.h"
#include "preview/truck_renderer.h"

namespace trucktest {

inline std::array<float, 16> translation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A face over the given corners, facing +Z for a counter-clockwise square.
inline fy::BinFace face(std::vector<std::int32_t> corners, int texture = -1) {
  fy::BinFace f;
  f.opcode = 1;
  f.cornerCount = static_cast<std::int32_t>(corners.size());
  for (std::size_t k = 0; k < corners.size() && k < 4; ++k) f.vertices[k] = corners[k];
  f.texture = texture;
  f.normal = {0.0f, 0.0f, 1.0f};
  f.colour = {1.0f, 0.0f, 0.0f};
  return f;
}

// Texture coordinates for the square below that show the image upright on
// it: raw numbers (2^24 = 1.0), v down the image.
inline void uprightUvs(fy::BinFace& face) {
  constexpr std::int32_t one = 1 << 24;
  face.uvs = {{{0, one}, {one, one}, {one, 0}, {0, 0}}};
}

// The square (-1, -1)-(1, 1) at z = 0, as one four-corner face, in a simple
// model whose faces agree on counter-clockwise winding.
inline fy::BinModel squareModel(int texture = -1) {
  fy::BinModel model;
  model.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  model.faces = {face({0, 1, 2, 3}, texture)};
  model.simple = true;
  model.windingAgree = 1;
  if (texture >= 0) model.textureNames = {"SQUARE.RAW"};
  return model;
}

inline fw::Image solid(int width, int height, std::array<std::uint8_t, 4> rgba) {
  fw::Image image(width, height, 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = rgba[i % 4];
  return image;
}

inline TruckRenderer::Part part(fy::BinModel model, std::array<float, 16> transform) {
  TruckRenderer::Part p;
  p.textures.resize(model.textureNames.size());
  p.model = std::move(model);
  p.transform = transform;
  return p;
}

}  // namespace trucktest
