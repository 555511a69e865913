#include "game/missing_textures.h"

#include <map>
#include <set>
#include <utility>

#include "game/game_texture.h"
#include "game/texture_list.h"

namespace fy {

namespace {

// Whether no layer holds a PNG, TGA or RAW of the stem. A RAW of a bad length
// is there, only unusable; the RUSTPLAT stand-in does not count as found.
bool isStemMissing(const GameData& gameData, const std::string& stem) {
  GameTexture texture;
  return findGameTexture(gameData, stem, texture) == kTextureNotFound;
}

}  // namespace

std::vector<MissingTexture> findMissingTextures(const std::vector<ModelTextureNames>& models,
                                                const GameData& gameData) {
  std::set<std::pair<std::string, std::string>> handled;
  std::map<std::string, bool> missingByStem;
  std::vector<MissingTexture> missing;
  for (const ModelTextureNames& model : models) {
    for (const std::string& name : model.textures) {
      if (isGeneratedMapName(name)) continue;
      std::string stem = textureStem(name);
      if (stem.empty() || !handled.emplace(stem, model.model).second) continue;
      auto cached = missingByStem.find(stem);
      if (cached == missingByStem.end())
        cached = missingByStem.emplace(stem, isStemMissing(gameData, stem)).first;
      if (cached->second) missing.push_back({name, model.model});
    }
  }
  return missing;
}

}  // namespace fy
