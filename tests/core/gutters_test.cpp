/*
 * Tests the gutter module: finding the dark gutter areas of UV atlases, reporting and warning
 * about them, growing the gutter by a number of texels, filling gutter texels from the nearest
 * piece, and the bit-packed pipeline path that must match the image operations exactly. Small
 * masks are drawn as rows of '#' (dark, gutter) and '.' (light, piece) with picture and mask, and
 * read back with rowsOf, so expected results read as grids. Random masks from a linear
 * congruential generator are checked against slow references written out here and against a
 * brute-force nearest-piece search. Errors are compared as std::invalid_argument messages, with
 * "(no error)" expected when nothing throws.
 */
#include "core/gutters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/message_of.h"

namespace {

using fw::Image;

// An RGB picture drawn with '#' for black and '.' for white.
Image picture(const std::vector<std::string>& rows) {
  // The width is taken from the first row, so every row must have the same length.
  Image image(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), 3);
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      for (int32_t c = 0; c < 3; ++c)
        image.at(x, y, c) = rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? 0 : 255;
  return image;
}

// A mask drawn the same way: '#' gutter, '.' piece.
Image mask(const std::vector<std::string>& rows) {
  return fw::toRgba(picture(rows));
}

// The mask read back as '#' and '.' rows.
std::vector<std::string> rowsOf(const Image& m) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < m.height; ++y) {
    std::string row;
    // Only channel 0 is read. Values of 128 and above count as piece.
    for (int32_t x = 0; x < m.width; ++x) row += m.texel(x, y, 0) >= 128 ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

// A w x h white field with a black square of side `side` at (x0, y0).
Image whiteWithBlack(int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t side) {
  Image image(w, h, 3);
  image.pixels.assign(image.pixels.size(), 255);
  for (int32_t y = y0; y < y0 + side; ++y)
    for (int32_t x = x0; x < x0 + side; ++x)
      for (int32_t c = 0; c < 3; ++c) image.at(x, y, c) = 0;
  return image;
}

// A gutter field of w x w with a centred square piece of the given side.
Image pieceInField(int32_t w, int32_t side) {
  std::vector<std::string> rows(static_cast<size_t>(w), std::string(static_cast<size_t>(w), '#'));
  // The piece is centred. For example, w 15 and side 7 give start 4, so the piece spans texels 4
  // to 10 in both directions.
  const int32_t start = (w - side) / 2;
  for (int32_t y = start; y < start + side; ++y)
    for (int32_t x = start; x < start + side; ++x)
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
  return mask(rows);
}

std::string errorOf(const std::function<void()>& f) {
  return fwtest::messageOf<std::invalid_argument>(f);
}

TEST(GutterOptions, RejectsValuesOutOfRange) {
  struct Case {
    int32_t threshold;
    double fraction;
    std::string message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The threshold must lie in 0..255, and the fraction must be finite, above 0 and at most 1. Both
  // ends of each range are tried, including NaN and infinity.
  const std::vector<Case> cases = {
      {-1, 0.01, "f: threshold must be in 0..255"},
      {256, 0.01, "f: threshold must be in 0..255"},
      {8, 0.0, "f: minEnclosedFraction must be finite and in (0, 1]"},
      {8, 1.5, "f: minEnclosedFraction must be finite and in (0, 1]"},
      {8, nan, "f: minEnclosedFraction must be finite and in (0, 1]"},
      {8, inf, "f: minEnclosedFraction must be finite and in (0, 1]"},
      {0, 1.0, "(no error)"},
      {255, 1e-9, "(no error)"},
  };
  for (const Case& c : cases) {
    fw::GutterOptions options;
    options.threshold = c.threshold;
    options.minEnclosedFraction = c.fraction;
    // The case's threshold and fraction are printed on failure, so the failing row can be
    // identified.
    EXPECT_EQ(errorOf([&] { options.validate("f"); }), c.message)
        << c.threshold << " " << c.fraction;
  }
}

TEST(DarkComponents, LabelsFourConnectedAreasInScanOrder) {
  const Image lum = fw::toLuminance(picture({
      ".....",
      ".#.#.",
      "..#..",
      "....#",
  }));
  // With threshold 8, black (0) is dark and white is not. Light texels get label -1.
  const fw::DarkComponents dark = fw::darkComponents(lum, 8);
  // The index is y * 5 + x. Texel 6 is (1,1), 8 is (3,1), 12 is (2,2) and 19 is (4,3). Texel (2,2)
  // touches the first two only at corners, so it stays its own area, and labels are numbered in
  // scan order.
  ASSERT_EQ(dark.components.size(), 4u);  // diagonal neighbours are not joined
  EXPECT_EQ(dark.labels[6], 0);
  EXPECT_EQ(dark.labels[8], 1);
  EXPECT_EQ(dark.labels[12], 2);
  EXPECT_EQ(dark.labels[19], 3);
  EXPECT_EQ(dark.labels[0], -1);
  EXPECT_FALSE(dark.components[0].touchesBorder);
  // Texel (4,3) lies on the right and bottom edges, so its area touches the border. Texel (1,1)
  // does not.
  EXPECT_TRUE(dark.components[3].touchesBorder);
  EXPECT_EQ(dark.components[0].count, 1);
}

// Piece texels with a gutter among their eight neighbours, counted texel by
// texel as a reference.
int64_t referenceBoundary(const fw::Image& mask) {
  // A texel is piece when channel 0 is at least 128. The neighbour window is clipped at the image
  // edge, so the border itself never makes a texel a boundary texel.
  const auto piece = [&](int32_t x, int32_t y) { return mask.texel(x, y, 0) >= 128; };
  int64_t count = 0;
  for (int32_t y = 0; y < mask.height; ++y)
    for (int32_t x = 0; x < mask.width; ++x) {
      if (!piece(x, y)) continue;
      bool boundary = false;
      for (int32_t ny = std::max(0, y - 1); ny <= std::min(mask.height - 1, y + 1); ++ny)
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(mask.width - 1, x + 1); ++nx)
          boundary = boundary || !piece(nx, ny);
      count += boundary;
    }
  return count;
}

TEST(AnalyseGutters, BoundaryTexelsOfRandomMasks) {
  const int32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {37, 23}, {64, 64}};
  uint32_t state = 12345;
  for (const auto& size : sizes)
    for (int density : {1, 5, 9}) {
      fw::Image mask(size[0], size[1], 4);
      for (size_t i = 0; i < mask.pixels.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        // Bits 24 and up of the state, taken mod 10, are compared with density, so roughly density
        // tenths of the texels become piece (255) and the rest gutter.
        const uint8_t v = static_cast<int>((state >> 24) % 10) < density ? 255 : 0;
        mask.pixels[i] = mask.pixels[i + 1] = mask.pixels[i + 2] = v;
        mask.pixels[i + 3] = 255;
      }
      // The mask is also passed as the source, with userMask true. Only the boundary count is
      // checked against the reference.
      const fw::GutterReport report = fw::analyseGutters(mask, true, mask, fw::GutterOptions{});
      EXPECT_EQ(report.boundaryTexels, referenceBoundary(mask))
          << size[0] << "x" << size[1] << " density " << density;
    }
}

TEST(DetectGutters, RingAroundAPieceIsGutter) {
  // The 12 border texels of the 4x4 grid are dark and touch the border, so they become gutter,
  // giving a gutter fraction of 12/16 = 0.75. Each of the 4 inner texels has a gutter neighbour,
  // so all 4 are boundary texels.
  const Image source = picture({"####", "#..#", "#..#", "####"});
  const Image m = fw::detectGutters(source, {});
  EXPECT_EQ(rowsOf(m), (std::vector<std::string>{"####", "#..#", "#..#", "####"}));
  EXPECT_EQ(m.channels, 4);
  // Piece texels are 255 and gutter texels are 0 in the colour channels, and alpha is 255 either
  // way.
  EXPECT_EQ(m.texel(1, 1, 1), 255);
  EXPECT_EQ(m.texel(0, 0, 2), 0);
  EXPECT_EQ(m.texel(0, 0, 3), 255);

  const fw::GutterReport report = fw::analyseGutters(m, false, source, {});
  EXPECT_DOUBLE_EQ(report.gutterFraction, 0.75);
  EXPECT_EQ(report.boundaryTexels, 4);
  EXPECT_EQ(report.smallEnclosedCount, 0);
  // The atlas warning appears only when gutter-aware generation is off (second argument false).
  // With it on, the list is empty.
  const auto warnings = fw::gutterWarnings(report, false);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "This texture looks like a UV atlas (75% dark gutter around its pieces). With "
            "gutter-aware generation off, the piece edges get a false rim in the normal map and a "
            "dark seam in AO, which show as outlines in game. Turn on gutter-aware generation, or "
            "supply a UV mask.");
  EXPECT_TRUE(fw::gutterWarnings(report, true).empty());
}

TEST(DetectGutters, AllDarkImageIsOnePiece) {
  const Image m = fw::detectGutters(picture({"###", "###"}), {});
  // The one dark area covers the whole image and touches the border, yet the result has no gutter
  // at all.
  EXPECT_EQ(rowsOf(m), (std::vector<std::string>{"...", "..."}));
}

TEST(DetectGutters, ThresholdDecidesWhatIsDark) {
  Image source(3, 1, 1);
  // With default options, 8 is dark and 9 is not. Raising the threshold to 9 makes 9 dark too, so
  // dark means at most the threshold, and the default acts as 8.
  source.pixels = {8, 9, 255};
  EXPECT_EQ(rowsOf(fw::detectGutters(source, {})), (std::vector<std::string>{"#.."}));
  fw::GutterOptions options;
  options.threshold = 9;
  EXPECT_EQ(rowsOf(fw::detectGutters(source, options)), (std::vector<std::string>{"##."}));
}

TEST(DetectGutters, EnclosedAreasCountByTheirSize) {
  // A 2 x 2 dark square covers 0.04 of a 10 x 10 image.
  const Image source = whiteWithBlack(10, 10, 4, 4, 2);
  struct Case {
    double fraction;
    bool gutter;
  };
  // The square covers 4 / 100 = 0.04 of the image. An enclosed area is gutter when its share is at
  // least minEnclosedFraction: 0.01 and 0.04 qualify, 0.0401 does not.
  for (const Case& c : {Case{0.01, true}, Case{0.04, true}, Case{0.0401, false}}) {
    fw::GutterOptions options;
    options.minEnclosedFraction = c.fraction;
    const Image m = fw::detectGutters(source, options);
    EXPECT_EQ(m.texel(4, 4, 0) < 128, c.gutter) << c.fraction;
    // The white corner stays piece in every case.
    EXPECT_EQ(m.texel(0, 0, 0), 255);
  }
}

TEST(DetectGutters, ValidatesItsArguments) {
  EXPECT_EQ(errorOf([] { fw::detectGutters(Image(), {}); }),
            "detectGutters: source: invalid image shape 0x0x0");
  fw::GutterOptions bad;
  bad.threshold = 300;
  // The options error comes from validate, prefixed with the function name.
  EXPECT_EQ(errorOf([&] { fw::detectGutters(Image(2, 2, 3), bad); }),
            "detectGutters: threshold must be in 0..255");
}

TEST(AnalyseGutters, SmallEnclosedDarkTexelsAreCountedAndWarnedAbout) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> darkTexels;
    bool userMask;
    int32_t count;
    std::string warning;
  };
  // Single texels in a 100x100 image cover 0.0001, which the default options treat as painted
  // detail. (60,70) and (61,70) are adjacent, so the second case has 3 texels in 2 areas, and the
  // message switches to plural.
  const std::vector<Case> cases = {
      {{{50, 50}},
       false,
       1,
       "1 small enclosed dark area was treated as painted detail, not gutter. If it is a gutter "
       "pocket, supply a UV mask."},
      {{{20, 20}, {60, 70}, {61, 70}},
       false,
       2,
       "2 small enclosed dark areas were treated as painted detail, not gutter. If some are "
       "gutter pockets, supply a UV mask."},
      {{{50, 50}}, true, 0, ""},
  };
  for (const Case& c : cases) {
    Image source(100, 100, 3);
    source.pixels.assign(source.pixels.size(), 255);
    for (auto [x, y] : c.darkTexels)
      for (int32_t ch = 0; ch < 3; ++ch) source.at(x, y, ch) = 0;
    const Image m = fw::detectGutters(source, {});
    for (auto [x, y] : c.darkTexels) EXPECT_EQ(m.texel(x, y, 0), 255) << "kept as piece";

    // With a user-supplied mask, nothing is counted as small enclosed detail, so neither count nor
    // warning appears.
    const fw::GutterReport report = fw::analyseGutters(m, c.userMask, source, {});
    EXPECT_EQ(report.smallEnclosedCount, c.count);
    EXPECT_EQ(report.smallEnclosedTexels, c.userMask ? 0 : int64_t(c.darkTexels.size()));
    EXPECT_EQ(report.userMask, c.userMask);
    EXPECT_EQ(report.gutterFraction, 0.0);
    const auto warnings = fw::gutterWarnings(report, true);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], c.warning);
    }
    // The small-area warning appears only when gutter-aware generation is on.
    EXPECT_TRUE(fw::gutterWarnings(report, false).empty());
  }
}

TEST(AnalyseGutters, RejectsMasksOfAnotherSize) {
  // The source's size is printed before the mask's.
  EXPECT_EQ(errorOf([] { fw::analyseGutters(Image(4, 2, 4), false, Image(3, 5, 3), {}); }),
            "analyseGutters: source 3x5 and mask 4x2 differ in size");
  // An empty mask fails its own shape check, which reports before the sizes are compared.
  EXPECT_EQ(errorOf([] { fw::analyseGutters(Image(), false, Image(3, 5, 3), {}); }),
            "analyseGutters: mask: invalid image shape 0x0x0");
}

TEST(GutterWarnings, AtlasPercentRoundsHalfToEven) {
  struct Case {
    double fraction;
    int64_t boundary;
    std::string percent;  // empty: no warning
  };
  // No warning when the fraction is 0.005 or when there are no boundary texels. Percentages round
  // half to even: 2.5% becomes 2%, 3.5% becomes 4%, and 99.4% becomes 99%.
  const std::vector<Case> cases = {
      {0.005, 10, ""},       {0.5, 0, ""},     {0.01, 1, "1%"},
      {1.0 / 40.0, 1, "2%"}, {0.035, 1, "4%"}, {0.994, 3, "99%"},
  };
  for (const Case& c : cases) {
    fw::GutterReport report;
    report.gutterFraction = c.fraction;
    report.boundaryTexels = c.boundary;
    const auto warnings = fw::gutterWarnings(report, false);
    if (c.percent.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.fraction;
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.fraction;
      EXPECT_NE(warnings[0].find("(" + c.percent + " dark gutter"), std::string::npos)
          << warnings[0];
    }
  }
}

TEST(MaskFromImage, UsesAlphaWhenAnyTexelIsTranslucent) {
  Image user(4, 1, 4);
  // Colours say the opposite of the alpha, and are ignored.
  user.pixels = {0, 0, 0, 255, 0, 0, 0, 1, 255, 255, 255, 0, 255, 255, 255, 0};
  EXPECT_EQ(rowsOf(fw::maskFromImage(user)), (std::vector<std::string>{"..##"}));
}

TEST(MaskFromImage, UsesLuminanceWhenOpaque) {
  Image grey(3, 1, 1);
  // The opaque cut is at luminance 128: 127 is gutter, 128 is piece.
  grey.pixels = {127, 128, 255};
  EXPECT_EQ(rowsOf(fw::maskFromImage(grey)), (std::vector<std::string>{"#.."}));
  Image rgb(2, 1, 3);
  rgb.pixels = {255, 0, 0, 0, 255, 0};  // red is dark (54), green is light (182)
  const Image m = fw::maskFromImage(rgb);
  EXPECT_EQ(rowsOf(m), (std::vector<std::string>{"#."}));
  EXPECT_EQ(m.channels, 4);
  EXPECT_EQ(m.texel(0, 0, 3), 255);
}

TEST(ExpandGutters, GrowsTheGutterAndKeepsPiecesThatWouldVanish) {
  struct Case {
    int32_t field;
    int32_t side;
    int32_t texels;
    int32_t expectedSide;
  };
  // Erosion by n removes n texels from each side, so a piece narrower than 2n + 1 vanishes. Side 3
  // by 2 vanishes and is restored whole; 7 by 2 leaves 3, 7 by 3 leaves 1, and 7 by 4 vanishes and
  // returns as 7.
  const std::vector<Case> cases = {
      {11, 3, 2, 3},                 // would vanish: restored whole
      {15, 7, 2, 3},                 // shrinks by two on each side
      {15, 7, 3, 1}, {15, 7, 4, 7},  // erased, so restored
      {9, 5, 0, 5},
  };
  for (const Case& c : cases) {
    const Image out = fw::expandGutters(pieceInField(c.field, c.side), c.texels);
    EXPECT_EQ(rowsOf(out), rowsOf(pieceInField(c.field, c.expectedSide)))
        << c.side << " by " << c.texels;
  }
}

TEST(ExpandGutters, APieceThatSurvivesInPartIsNotRestored) {
  // The tail is eroded away, but its piece survives, so it stays gutter.
  const Image out = fw::expandGutters(mask({
                                          "#############",
                                          "#############",
                                          "##.......####",
                                          "##.......####",
                                          "##.......####",
                                          "##..........#",
                                          "##.......####",
                                          "##.......####",
                                          "##.......####",
                                          "#############",
                                          "#############",
                                      }),
                                      2);
  EXPECT_EQ(rowsOf(out), (std::vector<std::string>{
                             "#############",
                             "#############",
                             "#############",
                             "#############",
                             "####...######",
                             "####...######",
                             "####...######",
                             "#############",
                             "#############",
                             "#############",
                             "#############",
                         }));
}

// The expansion written out directly: a square window per texel and piece
// labels spread until nothing changes. Slow, but plainly right.
std::vector<std::string> expandByDefinition(const std::vector<std::string>& rows, int n) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  auto piece = [&](int x, int y) { return rows[size_t(y)][size_t(x)] == '.'; };
  // Erosion pass: a texel stays piece only if every texel in its (2n + 1)-wide window, clipped at
  // the image edge, is piece. Texels past the edge therefore never act as gutter.
  std::vector<std::string> out = rows;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool keep = true;
      for (int yy = std::max(0, y - n); yy <= std::min(h - 1, y + n); ++yy)
        for (int xx = std::max(0, x - n); xx <= std::min(w - 1, x + n); ++xx)
          keep = keep && piece(xx, yy);
      out[size_t(y)][size_t(x)] = keep ? '.' : '#';
    }
  std::vector<int> label(size_t(w * h), -1);
  // Each piece texel starts with its own index as its label. The loop below spreads the smallest
  // label across 8-neighbours until nothing changes, so every 8-connected piece ends up labelled
  // by its lowest index.
  for (int i = 0; i < w * h; ++i)
    if (piece(i % w, i / w)) label[size_t(i)] = i;
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < w * h; ++i) {
      if (label[size_t(i)] < 0) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = i % w + dx, y = i / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h || label[size_t(y * w + x)] < 0) continue;
          if (label[size_t(y * w + x)] < label[size_t(i)]) {
            label[size_t(i)] = label[size_t(y * w + x)];
            changed = true;
          }
        }
    }
  }
  // A piece survives if any of its texels is still piece after erosion. Every texel of a piece
  // that did not survive is set back to piece.
  std::vector<bool> survives(size_t(w * h), false);
  for (int i = 0; i < w * h; ++i)
    if (out[size_t(i / w)][size_t(i % w)] == '.') survives[size_t(label[size_t(i)])] = true;
  for (int i = 0; i < w * h; ++i)
    if (label[size_t(i)] >= 0 && !survives[size_t(label[size_t(i)])])
      out[size_t(i / w)][size_t(i % w)] = '.';
  return out;
}

TEST(ExpandGutters, MatchesTheDefinitionOnRandomMasks) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 40; ++round) {
    // Widths run from 1 to 37, heights from 1 to 29, and the gutter share from 0 to 59 percent, so
    // single rows, single columns and gutter-free masks all occur.
    const int w = 1 + int(next() % 37);
    const int h = 1 + int(next() % 29);
    const uint32_t gutterShare = next() % 60;
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    for (auto& row : rows)
      for (char& c : row) c = next() % 100 < gutterShare ? '#' : '.';
    for (int n : {1, 2, 5}) {
      EXPECT_EQ(rowsOf(fw::expandGutters(mask(rows), n)), expandByDefinition(rows, n))
          << "round " << round << " n " << n;
    }
  }
}

TEST(ExpandGutters, TheBorderIsNotGutter) {
  const Image out = fw::expandGutters(mask({"....", "....", "...#"}), 1);
  // The window is clipped at the edge, so the corner gutter texel (3,2) grows only inward, into a
  // 2x2 block.
  EXPECT_EQ(rowsOf(out), (std::vector<std::string>{"....", "..##", "..##"}));
}

TEST(ExpandGutters, ZeroMakesTheMaskBinary) {
  Image m(3, 1, 2);
  // Two channels per texel. Channel 0 decides: 200 and 128 are piece and 100 is gutter, while the
  // second channel is ignored. The output is RGBA with alpha 255.
  m.pixels = {200, 7, 100, 255, 128, 0};
  const Image out = fw::expandGutters(m, 0);
  EXPECT_EQ(out.channels, 4);
  EXPECT_EQ(out.pixels,
            (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(ExpandGutters, RejectsTexelsOutOfRange) {
  const Image m = pieceInField(5, 1);
  EXPECT_EQ(errorOf([&] { fw::expandGutters(m, 65); }),
            "expandGutters: texels must be in 0..64 (got 65)");
  EXPECT_EQ(errorOf([&] { fw::expandGutters(m, -1); }),
            "expandGutters: texels must be in 0..64 (got -1)");
  // Both ends of 0..64 are accepted. 64 passes and 65 fails.
  EXPECT_EQ(errorOf([&] { fw::expandGutters(m, 64); }), "(no error)");
}

// A row of coloured texels: piece colours where the mask has a piece.
Image colourRow(const std::vector<uint8_t>& reds) {
  Image image(static_cast<int32_t>(reds.size()), 1, 3);
  for (size_t x = 0; x < reds.size(); ++x) {
    image.pixels[x * 3] = reds[x];
    // Green holds the column number, so a filled texel shows which source column it came from.
    image.pixels[x * 3 + 1] = static_cast<uint8_t>(x);
  }
  return image;
}

TEST(FillGutters, GutterTexelsTakeTheNearestPiece) {
  struct Case {
    std::string mask;
    std::vector<uint8_t> reds;
    std::vector<uint8_t> expectedReds;
  };
  const std::vector<Case> cases = {
      {".###.", {10, 0, 0, 0, 50}, {10, 10, 10, 50, 50}},  // a tie goes to the left piece
      {"##.##", {0, 0, 30, 0, 0}, {30, 30, 30, 30, 30}},
      {".####", {70, 1, 2, 3, 4}, {70, 70, 70, 70, 70}},
      {"#..#", {0, 5, 6, 0}, {5, 5, 6, 6}},
  };
  for (const Case& c : cases) {
    const Image out = fw::fillGutters(colourRow(c.reds), mask({c.mask}));
    ASSERT_EQ(out.channels, 4);
    for (size_t x = 0; x < c.reds.size(); ++x)
      EXPECT_EQ(out.pixels[x * 4], c.expectedReds[x]) << c.mask << " at " << x;
  }
}

TEST(FillGutters, CopiesAllFourChannelsFromTheNearestPieceIn2D) {
  // All texels other than the two pieces are zero, so any filled value shows which piece it came
  // from.
  Image source(5, 5, 4);
  source.at(0, 0, 0) = 11;  // top-left piece
  source.at(0, 0, 3) = 77;
  source.at(4, 4, 0) = 99;  // bottom-right piece
  source.at(4, 4, 3) = 88;
  const Image m = mask({".####", "#####", "#####", "#####", "####."});
  const Image out = fw::fillGutters(source, m);
  EXPECT_EQ(out.texel(1, 1, 0), 11);
  EXPECT_EQ(out.texel(1, 1, 3), 77);
  EXPECT_EQ(out.texel(3, 2, 0), 99);
  EXPECT_EQ(out.texel(3, 2, 3), 88);
  EXPECT_EQ(out.texel(4, 0, 0), 11);  // a tie: the top-left piece is proposed first
}

TEST(FillGutters, RandomMasksTakeAPieceAboutAsNearAsTheNearest) {
  uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 30; ++round) {
    const int w = 1 + int(next() % 40);
    const int h = 1 + int(next() % 40);
    const uint32_t pieceShare = 1 + next() % 30;
    // Red holds the low byte of the texel's index and green the high byte. With at most 40 x 40 =
    // 1600 texels, a filled texel names its source exactly.
    Image source(w, h, 3);  // every texel's colour is its own index
    Image m(w, h, 1);
    for (int i = 0; i < w * h; ++i) {
      source.pixels[size_t(i) * 3] = uint8_t(i & 255);
      source.pixels[size_t(i) * 3 + 1] = uint8_t(i >> 8);
      m.pixels[size_t(i)] = next() % 100 < pieceShare ? 255 : 0;
    }
    const Image out = fw::fillGutters(source, m);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (m.texel(x, y, 0) == 255) {
          EXPECT_EQ(out.texel(x, y, 0), source.texel(x, y, 0));
          continue;
        }
        double nearest = 1e9;
        for (int j = 0; j < w * h; ++j)
          if (m.pixels[size_t(j)] == 255)
            nearest = std::min(nearest, std::hypot(j % w - x, j / w - y));
        if (nearest == 1e9) continue;  // no piece at all: the source stays
        const int from = out.texel(x, y, 0) | (out.texel(x, y, 1) << 8);
        ASSERT_LT(from, w * h);
        EXPECT_EQ(m.pixels[size_t(from)], 255) << "took a piece texel";
        // The fill may be approximate: the piece taken must be within one texel of the true
        // nearest Euclidean distance.
        EXPECT_LE(std::hypot(from % w - x, from / w - y), nearest + 1.0)
            << "round " << round << " at " << x << "," << y;
      }
  }
}

TEST(FillGutters, VeryWideImagesReachTheirFarPieces) {
  // Texel 19999 is 19999 from the left piece and 20000 from the right, so it takes 10. Texel 20000
  // is the other way round, so it takes 20.
  const int32_t w = 40000;  // wider than a 16-bit offset reaches
  Image source(w, 1, 1);
  Image m(w, 1, 1);
  source.pixels.front() = 10;
  source.pixels.back() = 20;
  m.pixels.front() = m.pixels.back() = 255;
  const Image out = fw::fillGutters(source, m);
  EXPECT_EQ(out.texel(19999, 0, 0), 10);
  EXPECT_EQ(out.texel(20000, 0, 0), 20);
  EXPECT_EQ(out.texel(w - 2, 0, 0), 20);
}

TEST(FillGutters, AllGutterReturnsTheSourceAsRgba) {
  const Image source = picture({".#", "#."});
  const Image out = fw::fillGutters(source, mask({"##", "##"}));
  // With no piece to copy from, the source comes back unchanged, only expanded to RGBA.
  EXPECT_EQ(out.pixels, fw::toRgba(source).pixels);
}

TEST(FillGutters, RejectsMasksOfAnotherSize) {
  EXPECT_EQ(errorOf([] { fw::fillGutters(Image(2, 3, 3), Image(3, 2, 4)); }),
            "fillGutters: source 2x3 and mask 3x2 differ in size");
  EXPECT_EQ(errorOf([] { fw::fillGutters(Image(2, 3, 3), Image()); }),
            "fillGutters: mask: invalid image shape 0x0x0");
}

TEST(Gutters, LongAreasAreWalkedWithoutRecursion) {
  // A one-texel snake winding through a 2048 x 2048 image is a single area
  // of two million texels, far deeper than a recursive fill survives.
  const int32_t side = 2048;
  Image source(side, side, 1);
  source.pixels.assign(source.pixels.size(), 255);
  // Every even row is dark. On each odd row a single dark texel at the right or left end,
  // alternating, joins the rows above and below into one path.
  for (int32_t y = 0; y < side; y += 2)
    for (int32_t x = 0; x < side; ++x) source.at(x, y, 0) = 0;
  for (int32_t y = 1; y < side; y += 2) source.at((y / 2) % 2 == 0 ? side - 1 : 0, y, 0) = 0;
  const fw::DarkComponents dark = fw::darkComponents(source, 8);
  ASSERT_EQ(dark.components.size(), 1u);
  // 1024 full rows of 2048 texels plus 1024 joining texels form the single area.
  EXPECT_EQ(dark.components[0].count, int64_t(side / 2) * side + side / 2);

  const Image m = fw::detectGutters(source, {});
  // The snake touches the border, so it becomes gutter. Texel (7,1), between its rows, stays
  // piece.
  EXPECT_EQ(m.texel(7, 0, 0), 0);
  EXPECT_EQ(m.texel(7, 1, 0), 255);
  // As a piece, the snake vanishes under any expansion and is restored whole.
  const Image snake = fw::maskFromImage(source);
  Image snakePiece = snake;
  for (size_t i = 0; i < snakePiece.pixels.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) snakePiece.pixels[i + c] ^= 255;
  // A piece one texel wide is erased by expansion by 1 and then restored, so the mask comes back
  // unchanged.
  EXPECT_EQ(fw::expandGutters(snakePiece, 1).pixels, snakePiece.pixels);

  const Image filled = fw::fillGutters(source, snakePiece);
  EXPECT_EQ(filled.texel(5, 1, 0), 0) << "the rows between take the snake's colour";
}

}  // namespace

// What the map pipeline keeps of a mask (bits and counts, made in one walk
// over the source) must tell exactly what the image operations tell.
bool sameReport(const fw::GutterReport& a, const fw::GutterReport& b) {
  // The doubles are compared exactly, because both paths are expected to compute the same values,
  // not merely close ones.
  return a.gutterFraction == b.gutterFraction && a.boundaryTexels == b.boundaryTexels &&
         a.smallEnclosedCount == b.smallEnclosedCount &&
         a.smallEnclosedTexels == b.smallEnclosedTexels && a.userMask == b.userMask;
}

// Sources with gutters, pockets and painted detail: the ring, a wholly dark
// image, enclosed areas of several sizes and a random atlas, as RGB and as
// grey with alpha.
std::vector<Image> gutterSources() {
  std::vector<Image> sources = {picture({"####", "#..#", "#..#", "####"}), picture({"###", "###"}),
                                whiteWithBlack(10, 10, 4, 4, 2),
                                whiteWithBlack(100, 100, 50, 50, 1)};
  Image atlas(67, 45, 3);
  uint32_t state = 99;
  for (int32_t y = 0; y < atlas.height; ++y)
    for (int32_t x = 0; x < atlas.width; ++x) {
      state = state * 1664525u + 1013904223u;
      // Dark columns 3 wide every 16, dark rows 2 wide every 13, and random spots about 1 texel in
      // 23. Dark texels are 4 and light ones 200.
      const bool dark = (x % 16 < 3) || (y % 13 < 2) || ((state >> 24) % 23 == 0);
      for (int32_t c = 0; c < 3; ++c) atlas.at(x, y, c) = dark ? 4 : 200;
    }
  sources.push_back(atlas);
  Image greyAlpha(atlas.width, atlas.height, 2);
  for (size_t i = 0; i < static_cast<size_t>(atlas.width * atlas.height); ++i) {
    greyAlpha.pixels[i * 2] = atlas.pixels[i * 3];
    // Alpha runs through i mod 256, so the grey-with-alpha copy has texels of every alpha,
    // including 0.
    greyAlpha.pixels[i * 2 + 1] = static_cast<uint8_t>(i);
  }
  sources.push_back(greyAlpha);
  return sources;
}

TEST(GutterDetection, AgreesWithTheMaskImageAndItsAnalysis) {
  // Each source is checked with the default options and with a second, non-default set.
  for (const fw::GutterOptions& options : {fw::GutterOptions{}, fw::GutterOptions{40, 0.0005}}) {
    for (const Image& source : gutterSources()) {
      SCOPED_TRACE(std::to_string(source.width) + "x" + std::to_string(source.height));
      const fw::GutterDetection detection = fw::detectGutterMask(source, options);
      const Image image = fw::detectGutters(source, options);
      // The bit mask, expanded back to an image, must equal the image path's mask byte for byte.
      EXPECT_EQ(detection.mask.toImage().pixels, image.pixels);
      EXPECT_TRUE(sameReport(fw::reportGutters(detection, false, options),
                             fw::analyseGutters(image, false, source, options)));
      EXPECT_TRUE(sameReport(fw::reportGutters(detection, true, options),
                             fw::analyseGutters(image, true, source, options)));
      // Passing precomputed luminance must give the same mask as computing it from the source.
      const fw::GutterDetection given =
          fw::detectGutterMask(source, fw::luminanceBytes(source), options);
      EXPECT_EQ(given.mask.toImage().pixels, image.pixels);

      const fw::GutterDetection user = fw::userGutterMask(image);
      EXPECT_EQ(user.mask.toImage().pixels, fw::maskFromImage(image).pixels);
      EXPECT_TRUE(sameReport(fw::reportGutters(user, true, options),
                             fw::analyseGutters(image, true, source, options)));

      for (int32_t band : {0, 1, 3}) {
        SCOPED_TRACE(band);
        // fillExpandedGutters works from the bit mask and must equal expanding the image mask and
        // then filling, for each band width.
        EXPECT_EQ(fw::fillExpandedGutters(source, detection.mask, band).pixels,
                  fw::fillGutters(source, fw::expandGutters(image, band)).pixels);
      }
    }
  }
}

// The bit-mask path must report the same messages as the matching image operations, each prefixed
// with that operation's name.
TEST(GutterDetection, FailsAsTheImageOperationsFail) {
  const Image source = picture({"#..", "..."});
  const fw::GutterDetection detection = fw::detectGutterMask(source, {});
  fw::GutterOptions bad;
  bad.threshold = -1;
  EXPECT_EQ(errorOf([&] { fw::detectGutterMask(source, bad); }),
            "detectGutters: threshold must be in 0..255");
  EXPECT_EQ(errorOf([&] { fw::reportGutters(detection, true, bad); }),
            "analyseGutters: threshold must be in 0..255");
  // The luminance buffer holds 5 bytes, but the 3x2 source has 6 texels.
  EXPECT_EQ(errorOf([&] { fw::detectGutterMask(source, fw::PixelBytes(5), {}); }),
            "detectGutters: luminance of 5 texels for a source of 6");
  EXPECT_EQ(errorOf([&] { fw::fillExpandedGutters(source, detection.mask, 65); }),
            "expandGutters: texels must be in 0..64 (got 65)");
  // The detection mask is 3x2, so a 2x1 source fails the size check.
  EXPECT_EQ(errorOf([&] { fw::fillExpandedGutters(picture({"##"}), detection.mask, 1); }),
            "fillGutters: source 2x1 and mask 3x2 differ in size");
  EXPECT_EQ(errorOf([] { fw::userGutterMask(Image()); }),
            "maskFromImage: userMask: invalid image shape 0x0x0");
}

// A mask of one bit a texel over sizes that do and do not fill whole words.
TEST(PieceMask, HoldsEveryTexelsFlag) {
  for (const auto& [w, h] :
       {std::pair{1, 1}, std::pair{63, 1}, std::pair{8, 8}, std::pair{13, 11}}) {
    std::vector<uint8_t> flags(static_cast<size_t>(w * h));
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = (i * 7 + i / 3) % 5 < 2 ? 1 : 0;
    // The mask is built from one flag byte per texel. flags() must give back the same 0s and 1s,
    // and toImage must give 255 or 0 in the colour channels with alpha 255.
    const fw::PieceMask bits(w, h, flags.data());
    EXPECT_EQ(bits.texels(), flags.size());
    EXPECT_EQ(bits.flags(), flags);
    const Image image = bits.toImage();
    ASSERT_EQ(image.channels, 4);
    for (size_t i = 0; i < flags.size(); ++i) {
      const uint8_t v = flags[i] ? 255 : 0;
      EXPECT_EQ(image.pixels[i * 4], v);
      EXPECT_EQ(image.pixels[i * 4 + 2], v);
      EXPECT_EQ(image.pixels[i * 4 + 3], 255);
    }
  }
}
