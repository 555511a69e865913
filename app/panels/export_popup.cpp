// Filled in by the export work.
#include "app/app.h"

void App::drawOverwritePopup() {}
