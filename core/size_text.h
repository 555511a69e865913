#pragma once

#include <cstdint>
#include <string>

namespace fw {

// "WxH" in decimal (a minus sign for negatives): the form of every size in
// the core's messages.
std::string sizeText(int32_t width, int32_t height);

}  // namespace fw
