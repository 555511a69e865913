// Filled in by the trucks work.
#include "app/app.h"

void App::openTruck(const std::string&, bool) {}

void App::closeTruck() {
  truckOpen = false;
  truckName.clear();
  truckParts.clear();
  truckStrips.clear();
  truckTextures.clear();
  truckModel = fy::BinModel{};
  truckCycleFrames.clear();
  truckNotes.clear();
  truckSceneNotes.clear();
  truckStatus.clear();
  truckMissing.clear();
  textureEntriesDirty = true;
  sceneDirty = true;
}
