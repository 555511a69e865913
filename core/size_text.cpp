/*
 * std::to_string keeps minus signs: width -3, height 4 give "-3x4".
 */
#include "core/size_text.h"

namespace fw {

std::string sizeText(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace fw
