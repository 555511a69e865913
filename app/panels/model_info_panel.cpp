// Filled in by the 3D preview work.
#include "app/app.h"

void App::draw3dInfoPanel() {}
void App::drawMissingTexturesPanel() {}
std::string App::describeTextureSlot(const TextureSlot& slot, bool) {
  return slot.name;
}

namespace fyapp {

std::string squareSizeText(int, int) {
  return {};
}
std::string cycleFrameNote(const fy::BinModel&, std::string_view) {
  return {};
}

}  // namespace fyapp
