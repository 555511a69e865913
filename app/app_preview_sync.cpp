// Filled in by the 3D preview work.
#include "app/app.h"

void App::syncPreview() {}
void App::rebuildPreviewScene() {}
void App::buildTruckScene() {}
PreviewTexture App::livePreviewMaps() {
  return {};
}
void App::frameCamera() {}

namespace fyapp {

PreviewTexture packLiveNormal(const PreviewTexture& engineView, const LiveNormalInputs&) {
  return engineView;
}

}  // namespace fyapp
