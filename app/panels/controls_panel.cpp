// Filled in by the controls panel work.
#include "app/app.h"

void App::drawControlsPanel() {}
void App::drawWorkFolderRow() {}
void App::chooseTextureFolder() {}
