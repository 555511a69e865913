// Filled in by the models work.
#include "app/app.h"

void App::openModel(const std::string&, bool) {}
void App::openModelFile(const std::filesystem::path&, bool) {}
bool App::loadModelBytes(const fy::GameData&, const std::string&, const std::vector<uint8_t>&,
                         std::string, std::optional<std::string>, bool) {
  return false;
}

void App::closeModel() {
  model.reset();
  textureSlots.clear();
  modelCycleFrames.clear();
  modelMissing.clear();
  modelName.clear();
  modelFilePath.clear();
  textureEntriesDirty = true;
  sceneDirty = true;
}

void App::refreshMissingTextures(bool) {}

namespace fyapp {

TextureSlot loadTextureSlot(const fy::GameData&, const std::string& name, bool) {
  TextureSlot slot;
  slot.name = name;
  return slot;
}

}  // namespace fyapp
