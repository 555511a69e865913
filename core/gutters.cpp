#include "core/gutters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/size_text.h"

namespace fw {

namespace {

// One flag per texel, row-major. Every pass writes all of its flags before
// it reads one, so their memory is not zeroed first.
using Flags = PixelBytes;

std::string sizeOf(const Image& image) {
  return sizeText(image.width, image.height);
}

size_t texelCount(const Image& image) {
  return static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// One flag per texel, row-major: 1 where the red channel marks a piece.
Flags pieceFlags(const Image& mask) {
  const size_t n = texelCount(mask);
  const size_t c = static_cast<size_t>(mask.channels);
  Flags piece(n);
  for (size_t i = 0; i < n; ++i) piece[i] = mask.pixels[i * c] >= 128 ? 1 : 0;
  return piece;
}

void checkSameSize(const char* fn, const Image& source, int32_t maskWidth, int32_t maskHeight) {
  if (source.width != maskWidth || source.height != maskHeight)
    throw std::invalid_argument(std::string(fn) + ": source " + sizeOf(source) + " and mask " +
                                sizeText(maskWidth, maskHeight) + " differ in size");
}

void checkSameSize(const char* fn, const Image& source, const Image& mask) {
  checkSameSize(fn, source, mask.width, mask.height);
}

void checkEdgeBand(int32_t texels) {
  if (texels < 0 || texels > 64)
    throw std::invalid_argument("expandGutters: texels must be in 0..64 (got " +
                                std::to_string(texels) + ")");
}

// Dark areas at least this many texels large count as gutter even when enclosed.
double enclosedLimit(const Image& image, const GutterOptions& options) {
  return (static_cast<double>(image.width) * options.minEnclosedFraction) *
         static_cast<double>(image.height);
}

bool isGutterComponent(const DarkComponent& c, double limit) {
  return c.touchesBorder || static_cast<double>(c.count) >= limit;
}

// The vertical erosion pass, row by row: one running count of gutter
// texels per column keeps the memory access sequential.
Flags erodeColumns(const Flags& in, int32_t w, int32_t h, int32_t radius) {
  const size_t uw = static_cast<size_t>(w);
  std::vector<int32_t> gutters(uw, 0);
  auto addRow = [&](int32_t y, int32_t delta) {
    const uint8_t* row = &in[static_cast<size_t>(y) * uw];
    for (size_t x = 0; x < uw; ++x) gutters[x] += row[x] ? 0 : delta;
  };
  for (int32_t y = 0; y < std::min(radius, h); ++y) addRow(y, 1);
  Flags out(in.size());
  for (int32_t y = 0; y < h; ++y) {
    if (y + radius < h) addRow(y + radius, 1);
    if (y - radius - 1 >= 0) addRow(y - radius - 1, -1);
    uint8_t* row = &out[static_cast<size_t>(y) * uw];
    for (size_t x = 0; x < uw; ++x) row[x] = gutters[x] == 0 ? 1 : 0;
  }
  return out;
}

// One pass of a 1-D erosion of the piece flags: out[i] is 1 when every flag
// within `radius` steps of i (clipped to the line) is 1. `at(k)` maps the
// line position k to a flat index; counting gutter texels with a running
// window keeps the cost linear whatever the radius.
template <typename At>
void erodeLine(const Flags& in, Flags& out, int32_t length, int32_t radius, At at) {
  int32_t gutters = 0;  // non-piece entries in [k - radius, k + radius]
  for (int32_t k = 0; k < std::min(radius, length); ++k) gutters += in[at(k)] ? 0 : 1;
  for (int32_t k = 0; k < length; ++k) {
    const int32_t enter = k + radius;
    if (enter < length) gutters += in[at(enter)] ? 0 : 1;
    const int32_t leave = k - radius - 1;
    if (leave >= 0) gutters -= in[at(leave)] ? 0 : 1;
    out[at(k)] = gutters == 0 ? 1 : 0;
  }
}

struct Texel {
  int32_t x;
  int32_t y;
};

// Keeps every 8-connected piece that the erosion removed completely.
//
// Floods start only from piece texels that the erosion removed. A flood
// that reaches a surviving texel (or a texel already known to belong to a
// surviving piece) stops: its piece survives, and every texel it visited is
// marked as such. A flood that runs out restores its whole piece. Each
// texel joins at most one flood, so the cost stays linear, and a piece that
// survives mostly intact costs no more than its eroded rim.
void restoreVanishedPieces(const Flags& piece, Flags& eroded, int32_t width, int32_t height) {
  enum : uint8_t { kUnseen = 0, kQueued = 1, kSurviving = 2, kRestored = 3 };
  const size_t uw = static_cast<size_t>(width);
  Flags state(piece.size(), kUnseen);
  std::vector<Texel> stack;
  std::vector<size_t> members;
  for (int32_t sy = 0; sy < height; ++sy)
    for (int32_t sx = 0; sx < width; ++sx) {
      const size_t start = static_cast<size_t>(sy) * uw + static_cast<size_t>(sx);
      if (!piece[start] || eroded[start] || state[start] != kUnseen) continue;
      members.clear();
      stack.clear();
      bool survives = false;
      state[start] = kQueued;
      members.push_back(start);
      stack.push_back({sx, sy});
      while (!stack.empty() && !survives) {
        const Texel t = stack.back();
        stack.pop_back();
        for (int32_t ny = std::max(0, t.y - 1); ny <= std::min(height - 1, t.y + 1); ++ny)
          for (int32_t nx = std::max(0, t.x - 1); nx <= std::min(width - 1, t.x + 1); ++nx) {
            const size_t j = static_cast<size_t>(ny) * uw + static_cast<size_t>(nx);
            if (!piece[j] || state[j] == kQueued) continue;
            if (eroded[j] || state[j] == kSurviving) {
              survives = true;
              continue;
            }
            state[j] = kQueued;
            members.push_back(j);
            stack.push_back({nx, ny});
          }
      }
      for (size_t i : members) {
        state[i] = survives ? kSurviving : kRestored;
        if (!survives) eroded[i] = 1;
      }
    }
}

// Texel flags of the dark-area walks.
enum : uint8_t { kLight = 0, kDark = 1, kCounted = 2, kMarked = 3 };

// Floods the 4-connected texels flagged `from` around `start` (which must be
// flagged `from`) depth-first with an explicit stack, reflagging each to
// `to` as it is pushed, so each texel enters the stack once; `visit` sees
// every texel taken from the stack.
template <typename Visit>
void flood(Flags& flags, int32_t w, int32_t h, Texel start, uint8_t from, uint8_t to,
           std::vector<Texel>& stack, Visit visit) {
  const size_t uw = static_cast<size_t>(w);
  auto push = [&](int32_t x, int32_t y) {
    uint8_t& flag = flags[static_cast<size_t>(y) * uw + static_cast<size_t>(x)];
    if (flag != from) return;
    flag = to;
    stack.push_back({x, y});
  };
  push(start.x, start.y);
  while (!stack.empty()) {
    const Texel t = stack.back();
    stack.pop_back();
    visit(t);
    if (t.x > 0) push(t.x - 1, t.y);
    if (t.x < w - 1) push(t.x + 1, t.y);
    if (t.y > 0) push(t.x, t.y - 1);
    if (t.y < h - 1) push(t.x, t.y + 1);
  }
}

// Walks the dark areas in row-major order of their first texel, counting
// each one; `onArea(start, component)` follows each count.
template <typename OnArea>
void walkDarkAreas(Flags& flags, int32_t w, int32_t h, OnArea onArea) {
  std::vector<Texel> stack;
  for (int32_t sy = 0; sy < h; ++sy)
    for (int32_t sx = 0; sx < w; ++sx) {
      if (flags[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)] !=
          kDark)
        continue;
      DarkComponent component;
      flood(flags, w, h, {sx, sy}, kDark, kCounted, stack, [&](Texel t) {
        ++component.count;
        if (t.x == 0 || t.y == 0 || t.x == w - 1 || t.y == h - 1) component.touchesBorder = true;
      });
      onArea(Texel{sx, sy}, component, stack);
    }
}

// kDark where a texel's luminance is at most the threshold, the luminance
// bytes turned into the flags in place.
Flags darkFlags(Flags luminance, int32_t threshold) {
  for (uint8_t& flag : luminance) flag = static_cast<int32_t>(flag) <= threshold ? kDark : kLight;
  return luminance;
}

// Piece texels with a gutter texel among their eight neighbours. Row by row:
// a row's flag of "piece across three columns" is made once and shared by
// the rows above and below.
int64_t countBoundaryTexels(const Flags& piece, int32_t w, int32_t h) {
  const size_t uw = static_cast<size_t>(w);
  auto across = [&](int32_t y, std::vector<uint8_t>& out) {
    const uint8_t* row = &piece[static_cast<size_t>(y) * uw];
    for (size_t x = 0; x < uw; ++x) {
      const uint8_t left = x > 0 ? row[x - 1] : 1;
      const uint8_t right = x + 1 < uw ? row[x + 1] : 1;
      out[x] = left & row[x] & right;
    }
  };
  std::vector<uint8_t> above(uw, 1), here(uw), below(uw, 1);
  across(0, here);
  int64_t count = 0;
  for (int32_t y = 0; y < h; ++y) {
    if (y + 1 < h)
      across(y + 1, below);
    else
      std::fill(below.begin(), below.end(), uint8_t{1});
    const uint8_t* row = &piece[static_cast<size_t>(y) * uw];
    for (size_t x = 0; x < uw; ++x) count += row[x] & (1 - (above[x] & here[x] & below[x]));
    std::swap(above, here);
    std::swap(here, below);
  }
  return count;
}

// Offset from a texel to the nearest piece texel found so far. T holds
// any offset inside the image (16 bits for images up to 32767 texels a
// side, which halves the memory the fill touches).
template <typename T>
struct Offset {
  T dx;
  T dy;
};

// The offsets of every texel, with a one-texel frame of unset entries so
// that neighbours outside the image need no bounds checks.
template <typename T>
class OffsetGrid {
 public:
  using Offset = fw::Offset<T>;

  // Marks a texel without an offset yet (in dx); no real offset reaches it.
  static constexpr T kUnset = std::numeric_limits<T>::min();

  OffsetGrid(int32_t w, int32_t h, const Flags& piece)
      : w_(w),
        h_(h),
        stride_(static_cast<size_t>(w) + 2),
        cells_(stride_ * (static_cast<size_t>(h) + 2), Offset{kUnset, T{0}}) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (piece[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
          row(y)[x] = Offset{T{0}, T{0}};
  }

  Offset at(int32_t x, int32_t y) const { return cells_[index(x, y)]; }

  // Rows top to bottom: each texel hears up-left, up, up-right and left,
  // then the row is swept back from right to left.
  void forwardPass() {
    for (int32_t y = 0; y < h_; ++y) {
      Offset* r = row(y);
      const Offset* up = row(y - 1);
      for (int32_t x = 0; x < w_; ++x) {
        Offset c = r[x];
        consider(c, up[x - 1], -1, -1);
        consider(c, up[x], 0, -1);
        consider(c, up[x + 1], 1, -1);
        consider(c, r[x - 1], -1, 0);
        r[x] = c;
      }
      for (int32_t x = w_ - 2; x >= 0; --x) consider(r[x], r[x + 1], 1, 0);
    }
  }

  // Rows bottom to top: each texel hears right, down-left, down and
  // down-right, then the row is swept again from left to right.
  void backwardPass() {
    for (int32_t y = h_ - 1; y >= 0; --y) {
      Offset* r = row(y);
      const Offset* down = row(y + 1);
      for (int32_t x = w_ - 1; x >= 0; --x) {
        Offset c = r[x];
        consider(c, r[x + 1], 1, 0);
        consider(c, down[x - 1], -1, 1);
        consider(c, down[x], 0, 1);
        consider(c, down[x + 1], 1, 1);
        r[x] = c;
      }
      for (int32_t x = 1; x < w_; ++x) consider(r[x], r[x - 1], -1, 0);
    }
  }

 private:
  static int64_t length2(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

  // A neighbour proposes its own offset shifted by (sx, sy); the proposal
  // wins when the texel has none yet or when it is strictly nearer, so the
  // first of equally near proposals is kept.
  static void consider(Offset& current, const Offset& neighbour, int32_t sx, int32_t sy) {
    if (neighbour.dx == kUnset || (current.dx == 0 && current.dy == 0)) return;
    const int32_t dx = neighbour.dx + sx;
    const int32_t dy = neighbour.dy + sy;
    if (current.dx != kUnset && length2(dx, dy) >= length2(current.dx, current.dy)) return;
    current = Offset{static_cast<T>(dx), static_cast<T>(dy)};
  }

  size_t index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y + 1) * stride_ + static_cast<size_t>(x + 1);
  }
  Offset* row(int32_t y) { return &cells_[index(0, y)]; }

  int32_t w_;
  int32_t h_;
  size_t stride_;
  std::vector<Offset> cells_;
};

// Gives every gutter texel of `image` the colour of its nearest piece
// texel. Targets are piece texels, which keep their colour, so the image
// is both read and written.
template <typename T>
void copyFromNearestPieces(Image& image, const Flags& piece) {
  const int32_t w = image.width;
  const int32_t h = image.height;
  OffsetGrid<T> grid(w, h, piece);
  grid.forwardPass();
  grid.backwardPass();
  const size_t uw = static_cast<size_t>(w);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * uw + static_cast<size_t>(x);
      if (piece[i]) continue;
      const Offset<T> o = grid.at(x, y);
      const size_t from = static_cast<size_t>(y + o.dy) * uw + static_cast<size_t>(x + o.dx);
      for (size_t c = 0; c < 4; ++c) image.pixels[i * 4 + c] = image.pixels[from * 4 + c];
    }
}

// The piece flags grown into by `texels` (0..64) of gutter, with the pieces
// that would vanish kept whole.
Flags expandPieces(const Flags& piece, int32_t w, int32_t h, int32_t texels) {
  if (texels == 0) return piece;
  const size_t uw = static_cast<size_t>(w);
  Flags across(piece.size());
  for (int32_t y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(y) * uw;
    erodeLine(piece, across, w, texels, [&](int32_t x) { return row + static_cast<size_t>(x); });
  }
  Flags eroded = erodeColumns(across, w, h, texels);
  restoreVanishedPieces(piece, eroded, w, h);
  return eroded;
}

// The source as RGBA with every gutter texel given its nearest piece
// texel's colour.
Image fillFromPieces(const Image& source, const Flags& piece) {
  Image out = toRgba(source);
  bool anyPiece = false;
  for (uint8_t p : piece) anyPiece = anyPiece || p;
  if (!anyPiece) return out;
  if (std::max(source.width, source.height) < std::numeric_limits<int16_t>::max())
    copyFromNearestPieces<int16_t>(out, piece);
  else
    copyFromNearestPieces<int32_t>(out, piece);
  return out;
}

// The report's figures that come from the mask alone.
GutterReport maskFigures(const Flags& piece, int32_t w, int32_t h) {
  int64_t gutterTexels = 0;
  for (uint8_t p : piece) gutterTexels += 1 - p;
  GutterReport report;
  report.boundaryTexels = countBoundaryTexels(piece, w, h);
  report.gutterFraction =
      static_cast<double>(gutterTexels) / (static_cast<double>(h) * static_cast<double>(w));
  return report;
}

// The mask of the piece flags, with its figures, into the detection.
void setMask(GutterDetection& detection, int32_t w, int32_t h, const Flags& piece) {
  const GutterReport figures = maskFigures(piece, w, h);
  detection.gutterFraction = figures.gutterFraction;
  detection.boundaryTexels = figures.boundaryTexels;
  detection.mask = PieceMask(w, h, piece.data());
}

// Walks the source's dark areas: each one that is gutter is handed to
// `onGutter(start, stack)` while its texels are still flagged kCounted; the
// others are counted as small enclosed areas. Afterwards a texel flagged
// kMarked is gutter, if onGutter reflagged it so.
template <typename OnGutter>
void walkForGutters(Flags& flags, const Image& source, const GutterOptions& options,
                    GutterDetection& small, OnGutter onGutter) {
  const double limit = enclosedLimit(source, options);
  walkDarkAreas(flags, source.width, source.height,
                [&](Texel start, const DarkComponent& c, std::vector<Texel>& stack) {
                  if (isGutterComponent(c, limit)) {
                    onGutter(start, c, stack);
                    return;
                  }
                  ++small.smallEnclosedCount;
                  small.smallEnclosedTexels += c.count;
                });
}

}  // namespace

void GutterOptions::validate(const std::string& fn) const {
  if (threshold < 0 || threshold > 255)
    throw std::invalid_argument(fn + ": threshold must be in 0..255");
  if (!std::isfinite(minEnclosedFraction) || !(minEnclosedFraction > 0.0) ||
      !(minEnclosedFraction <= 1.0))
    throw std::invalid_argument(fn + ": minEnclosedFraction must be finite and in (0, 1]");
}

DarkComponents darkComponents(const Image& luminance, int32_t threshold) {
  luminance.validate("darkComponents: luminance");
  const int32_t w = luminance.width;
  const int32_t h = luminance.height;
  const size_t c = static_cast<size_t>(luminance.channels);
  Flags flags(texelCount(luminance));
  for (size_t i = 0; i < flags.size(); ++i)
    flags[i] = static_cast<int32_t>(luminance.pixels[i * c]) <= threshold ? kDark : kLight;

  DarkComponents result;
  result.labels.assign(flags.size(), -1);
  walkDarkAreas(flags, w, h,
                [&](Texel start, const DarkComponent& component, std::vector<Texel>& stack) {
                  const auto label = static_cast<int32_t>(result.components.size());
                  flood(flags, w, h, start, kCounted, kMarked, stack, [&](Texel t) {
                    result.labels[static_cast<size_t>(t.y) * static_cast<size_t>(w) +
                                  static_cast<size_t>(t.x)] = label;
                  });
                  result.components.push_back(component);
                });
  return result;
}

GutterDetection detectGutterMask(const Image& source, const GutterOptions& options) {
  source.validate("detectGutters: source");
  options.validate("detectGutters");
  return detectGutterMask(source, luminanceBytes(source), options);
}

GutterDetection detectGutterMask(const Image& source, const PixelBytes& luminance,
                                 const GutterOptions& options) {
  source.validate("detectGutters: source");
  options.validate("detectGutters");
  const int32_t w = source.width;
  const int32_t h = source.height;
  if (luminance.size() != texelCount(source))
    throw std::invalid_argument("detectGutters: luminance of " + std::to_string(luminance.size()) +
                                " texels for a source of " + std::to_string(texelCount(source)));
  GutterDetection detection;
  Flags flags = darkFlags(luminance, options.threshold);
  // A dark area is counted first, then flooded a second time to mark it
  // when it is gutter.
  int64_t gutterTexels = 0;
  walkForGutters(flags, source, options, detection,
                 [&](Texel start, const DarkComponent& c, std::vector<Texel>& stack) {
                   gutterTexels += c.count;
                   flood(flags, w, h, start, kCounted, kMarked, stack, [](Texel) {});
                 });
  // An image that is dark all over is taken as one piece.
  const bool allDark = static_cast<size_t>(gutterTexels) == texelCount(source);
  for (uint8_t& flag : flags) flag = allDark || flag != kMarked ? 1 : 0;
  setMask(detection, w, h, flags);
  return detection;
}

Image detectGutters(const Image& source, const GutterOptions& options) {
  return detectGutterMask(source, options).mask.toImage();
}

GutterDetection userGutterMask(const Image& userMask) {
  userMask.validate("maskFromImage: userMask");
  const Image rgba = toRgba(userMask);
  const size_t n = texelCount(rgba);
  bool byAlpha = false;
  for (size_t i = 0; i < n && !byAlpha; ++i) byAlpha = rgba.pixels[i * 4 + 3] < 255;

  Flags piece(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba.pixels[i * 4];
    piece[i] = byAlpha ? (p[3] > 0) : (luminance709(p[0], p[1], p[2]) >= 128);
  }
  GutterDetection detection;
  setMask(detection, rgba.width, rgba.height, piece);
  return detection;
}

Image maskFromImage(const Image& userMask) {
  return userGutterMask(userMask).mask.toImage();
}

Image expandGutters(const Image& mask, int32_t texels) {
  mask.validate("expandGutters: mask");
  checkEdgeBand(texels);
  const Flags expanded = expandPieces(pieceFlags(mask), mask.width, mask.height, texels);
  return PieceMask(mask.width, mask.height, expanded.data()).toImage();
}

Image fillGutters(const Image& source, const Image& mask) {
  source.validate("fillGutters: source");
  mask.validate("fillGutters: mask");
  checkSameSize("fillGutters", source, mask);
  return fillFromPieces(source, pieceFlags(mask));
}

Image fillExpandedGutters(const Image& source, const PieceMask& mask, int32_t texels) {
  checkEdgeBand(texels);
  source.validate("fillGutters: source");
  checkSameSize("fillGutters", source, mask.width(), mask.height());
  return fillFromPieces(source, expandPieces(mask.flags(), mask.width(), mask.height(), texels));
}

GutterReport analyseGutters(const Image& mask, bool userMaskSupplied, const Image& source,
                            const GutterOptions& options) {
  mask.validate("analyseGutters: mask");
  source.validate("analyseGutters: source");
  options.validate("analyseGutters");
  checkSameSize("analyseGutters", source, mask);
  GutterReport report = maskFigures(pieceFlags(mask), mask.width, mask.height);
  if (!userMaskSupplied) {
    Flags flags = darkFlags(luminanceBytes(source), options.threshold);
    GutterDetection small;
    walkForGutters(flags, source, options, small,
                   [](Texel, const DarkComponent&, std::vector<Texel>&) {});
    report.smallEnclosedCount = small.smallEnclosedCount;
    report.smallEnclosedTexels = small.smallEnclosedTexels;
  }
  report.userMask = userMaskSupplied;
  return report;
}

GutterReport reportGutters(const GutterDetection& detection, bool userMaskSupplied,
                           const GutterOptions& options) {
  options.validate("analyseGutters");
  GutterReport report;
  report.gutterFraction = detection.gutterFraction;
  report.boundaryTexels = detection.boundaryTexels;
  if (!userMaskSupplied) {
    report.smallEnclosedCount = detection.smallEnclosedCount;
    report.smallEnclosedTexels = detection.smallEnclosedTexels;
  }
  report.userMask = userMaskSupplied;
  return report;
}

std::vector<std::string> gutterWarnings(const GutterReport& report, bool gutterAware) {
  std::vector<std::string> warnings;
  if (!gutterAware) {
    if (report.gutterFraction >= 0.01 && report.boundaryTexels > 0) {
      // nearbyint rounds half to even in the default rounding mode.
      const auto percent = static_cast<long long>(std::nearbyint(report.gutterFraction * 100.0));
      warnings.push_back(
          "This texture looks like a UV atlas (" + std::to_string(percent) +
          "% dark gutter around its pieces). With gutter-aware generation off, the piece edges "
          "get a false rim in the normal map and a dark seam in AO, which show as outlines in "
          "game. Turn on gutter-aware generation, or supply a UV mask.");
    }
    return warnings;
  }
  if (report.userMask || report.smallEnclosedCount <= 0) return warnings;
  if (report.smallEnclosedCount == 1)
    warnings.push_back(
        "1 small enclosed dark area was treated as painted detail, not gutter. If it is a gutter "
        "pocket, supply a UV mask.");
  else
    warnings.push_back(std::to_string(report.smallEnclosedCount) +
                       " small enclosed dark areas were treated as painted detail, not gutter. If "
                       "some are gutter pockets, supply a UV mask.");
  return warnings;
}

}  // namespace fw
