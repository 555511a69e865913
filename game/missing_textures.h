#pragma once

// The textures that models name but that no lookup layer holds.

#include <string>
#include <vector>

#include "game/game_data.h"

namespace fy {

// The texture names of one model, as it lists them.
struct ModelTextureNames {
  std::string model;  // empty for the open model, a part model, or "suspension"
  std::vector<std::string> textures;
};

// One texture that a model names and no layer holds.
struct MissingTexture {
  std::string texture;  // as the model lists it, extension included
  std::string model;
};

// The missing textures of the models, models in input order and names in each
// model's order; a stem is listed at most once per model and looked up once
// in all. Generated maps ("_N", "_AO") are never reported. Read errors of the
// game data pass through as exceptions.
std::vector<MissingTexture> findMissingTextures(const std::vector<ModelTextureNames>& models,
                                                const GameData& gameData);

}  // namespace fy
