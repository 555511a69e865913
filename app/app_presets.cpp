// Filled in by the presets work.
#include "app/app.h"

void App::applyPresetFile(const std::filesystem::path&) {}
void App::savePresetAs() {}

namespace fyapp {

bool sameFileCanonical(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a == b;
}

}  // namespace fyapp
