// Filled in by the textures panel work.
#include "app/app.h"

void App::drawTexturesPanel() {}

namespace fyapp {

std::vector<fy::TextureListEntry> listModelTextureEntries(
    const std::vector<std::string>&, const fy::BinModel&,
    const std::map<std::string, std::string>&) {
  return {};
}

}  // namespace fyapp
