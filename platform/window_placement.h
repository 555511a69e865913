#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fq {

// A window rectangle in screen coordinates (a saved placement or a
// monitor's work area).
struct ScreenRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

inline bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const ScreenRect& a, const ScreenRect& b) {
  return !(a == b);
}

// Where a saved window rectangle goes: on the work area it overlaps most
// (or the nearest one when it overlaps none), shrunk to fit with a 64-pixel
// margin when the area is smaller, and moved inside it. With no areas it is
// centred on the primary work area. None for a saved rectangle that is
// empty (width or height below 1).
std::optional<ScreenRect> fitWindowRect(const ScreenRect& saved,
                                        const std::vector<ScreenRect>& areas,
                                        const ScreenRect& primary);

// The default placement of a window of the given size on the primary work
// area: when it does not fit, it shrinks to leave a 64-pixel margin and is
// centred. None when the window already fits (it keeps the system's
// placement) or when the work area is empty.
std::optional<ScreenRect> defaultWindowPlacement(const ScreenRect& primary, int32_t width,
                                                 int32_t height);

}  // namespace fq
