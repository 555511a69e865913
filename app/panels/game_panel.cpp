// Filled in by the game panel work.
#include "app/app.h"

void App::drawGamePanel() {}
