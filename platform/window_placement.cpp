/*
 * Fits windows to monitor work areas. fitWindowRect places a saved rectangle on the area it
 * overlaps most, or on the nearest one, then shrinks and clamps it inside. defaultWindowPlacement
 * centres an oversized window on the primary area. Coordinates are summed in 64-bit Wide to avoid
 * overflow.
 */
#include "platform/window_placement.h"

#include <algorithm>

namespace fq {

namespace {

constexpr int32_t kMargin = 64;

// Wide enough that no sum or difference of two 32-bit values overflows.
using Wide = int64_t;

// Keeps the wanted size unless it exceeds the area less the margin, and never goes below 1; e.g.
// area 1920, margin 64 and wanted 2500 give 1856, wanted 800 gives 800, and area 50 gives 1.
int32_t shrunk(int32_t areaSide, int32_t margin, int32_t wanted) {
  return static_cast<int32_t>(std::min<Wide>(std::max<Wide>(Wide{areaSide} - margin, 1), wanted));
}

// Zero or negative when the spans do not meet; e.g. [0,100) and [80,200) give 100 - 80 = 20.
Wide overlap1d(int32_t aStart, int32_t aSize, int32_t sStart, int32_t sSize) {
  return std::min(Wide{aStart} + aSize, Wide{sStart} + sSize) - std::max<Wide>(sStart, aStart);
}

Wide overlapArea(const ScreenRect& a, const ScreenRect& s) {
  const Wide dx = overlap1d(a.x, a.width, s.x, s.width);
  const Wide dy = overlap1d(a.y, a.height, s.y, s.height);
  return dx > 0 && dy > 0 ? dx * dy : 0;
}

// Distance along one axis from a point to the span [start, start + size - 1].
double axisDistance(Wide point, int32_t start, int32_t size) {
  return static_cast<double>(
      std::max<Wide>({Wide{start} - point, 0, point - (Wide{start} + size - 1)}));
}

const ScreenRect& chooseArea(const ScreenRect& s, const std::vector<ScreenRect>& areas) {
  const ScreenRect* best = nullptr;
  Wide bestOverlap = 0;
  for (const ScreenRect& a : areas) {
    const Wide o = overlapArea(a, s);
    if (o > bestOverlap) {
      bestOverlap = o;
      best = &a;
    }
  }
  if (best != nullptr) return *best;
  // When no area overlaps, this picks the area whose nearest point is closest to the saved
  // rectangle's centre by squared distance; a tie keeps the earlier area.
  const Wide cx = Wide{s.x} + s.width / 2;
  const Wide cy = Wide{s.y} + s.height / 2;
  double bestDistance = 0;
  for (const ScreenRect& a : areas) {
    const double dx = axisDistance(cx, a.x, a.width);
    const double dy = axisDistance(cy, a.y, a.height);
    const double d = dx * dx + dy * dy;
    if (best == nullptr || d < bestDistance) {
      bestDistance = d;
      best = &a;
    }
  }
  return *best;
}

int32_t clampStart(int32_t start, int32_t areaStart, int32_t areaSize, int32_t size) {
  // When the window is wider than the area, high equals areaStart, so the window is pinned to the
  // area's start. For example, area start 0, area size 1920, width 1000 and start 1500 give 920.
  const Wide high = std::max<Wide>(areaStart, Wide{areaStart} + areaSize - size);
  return static_cast<int32_t>(std::clamp<Wide>(start, areaStart, high));
}

ScreenRect centred(const ScreenRect& area, int32_t width, int32_t height) {
  return ScreenRect{static_cast<int32_t>(area.x + (Wide{area.width} - width) / 2),
                    static_cast<int32_t>(area.y + (Wide{area.height} - height) / 2), width, height};
}

}  // namespace

std::optional<ScreenRect> fitWindowRect(const ScreenRect& saved,
                                        const std::vector<ScreenRect>& areas,
                                        const ScreenRect& primary) {
  if (saved.width < 1 || saved.height < 1) return std::nullopt;
  if (areas.empty())
    return centred(primary, shrunk(primary.width, kMargin, saved.width),
                   shrunk(primary.height, kMargin, saved.height));
  const ScreenRect& a = chooseArea(saved, areas);
  // The margin applies to both sides once either side does not fit, so a rectangle that fits keeps
  // its exact size.
  const int32_t margin = (a.width < saved.width || a.height < saved.height) ? kMargin : 0;
  const int32_t width = shrunk(a.width, margin, saved.width);
  const int32_t height = shrunk(a.height, margin, saved.height);
  return ScreenRect{clampStart(saved.x, a.x, a.width, width),
                    clampStart(saved.y, a.y, a.height, height), width, height};
}

std::optional<ScreenRect> defaultWindowPlacement(const ScreenRect& primary, int32_t width,
                                                 int32_t height) {
  if (primary.width <= 0 || primary.height <= 0) return std::nullopt;
  const int32_t newWidth = shrunk(primary.width, kMargin, width);
  const int32_t newHeight = shrunk(primary.height, kMargin, height);
  // An unchanged size means the window fits, so the system's own placement is kept.
  if (newWidth == width && newHeight == height) return std::nullopt;
  return centred(primary, newWidth, newHeight);
}

}  // namespace fq
