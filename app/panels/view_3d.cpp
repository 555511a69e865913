// Filled in by the 3D preview work.
#include "app/app.h"

void App::draw3dPanel() {}
