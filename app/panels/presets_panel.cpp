// Filled in by the presets work.
#include "app/app.h"

void App::drawPresetsPanel() {}
