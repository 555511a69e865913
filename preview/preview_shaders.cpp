#include "preview/preview_shaders.h"

namespace previewtext {
// Generated at build time from the files in preview/shaders/.
const char* embeddedShaderSource(const char* fileName);
}  // namespace previewtext

const char* previewShaderSource(const char* fileName) {
  return previewtext::embeddedShaderSource(fileName);
}
