/*
 * Tests the in-memory image type and its pixel conversions: shape checks and their messages,
 * row-major element access, row reversal, expansion to RGBA, BT.709 luminance with
 * round-half-to-even, and narrowing to the fewest channels that still give the same RGBA. Every
 * failure is expected as std::invalid_argument, which the local messageOf fixes. The luminance
 * conversion is compared on all 2^24 RGB triples against a slow reference written here.
 * compactLuminance is checked both from an image and from luminance bytes computed beforehand, and
 * the two must agree.
 */
#include "core/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tests/message_of.h"

namespace {

// Every failure of an image operation is std::invalid_argument.
template <typename F>
std::string messageOf(F&& f) {
  return fwtest::messageOf<std::invalid_argument>(f);
}

TEST(Image, BadShapesAreRefusedWithTheirSize) {
  struct Case {
    int w, h, c;
    const char* message;
  };
  const Case cases[] = {{0, 16, 4, "invalid image shape 0x16x4"},
                        {16, -1, 4, "invalid image shape 16x-1x4"},
                        {8, 8, 0, "invalid image shape 8x8x0"},
                        {8, 8, 5, "invalid image shape 8x8x5"}};
  // Width and height must be positive and channels 1 to 4; the message gives width x height x
  // channels as passed.
  for (const Case& c : cases) EXPECT_EQ(messageOf([&] { fw::Image(c.w, c.h, c.c); }), c.message);
}

TEST(Image, ValidateNamesTheCallerAndTheByteCount) {
  fw::Image image(2, 2, 3);
  image.pixels.resize(11);
  // toLuminance converts with toRgba first, so it checks under that label.
  for (const auto& convert : {fw::toRgba, fw::toLuminance})
    EXPECT_EQ(messageOf([&] { convert(image); }),
              "toRgba: 2x2x3 image needs 12 bytes of pixels, has 11");
  // Setting the fields directly skips the constructor's check, so validate itself must find the
  // zero width and prefix the caller's label.
  fw::Image bad;
  bad.width = 0;
  bad.height = 4;
  bad.channels = 4;
  EXPECT_EQ(messageOf([&] { bad.validate("label"); }), "label: invalid image shape 0x4x4");
}

TEST(Image, ElementAccessIsRowMajorTopRowFirst) {
  fw::Image image(3, 2, 2);
  image.at(2, 1, 1) = 42;
  // The index is (y*width + x)*channels + c: (1*3 + 2)*2 + 1 = 11.
  EXPECT_EQ(image.pixels[(1 * 3 + 2) * 2 + 1], 42);
  EXPECT_EQ(image.texel(2, 1, 1), 42);
}

TEST(Image, ReverseRowsSwapsTopAndBottom) {
  fw::Image image(2, 3, 2);
  // Each row of 2 texels by 2 channels is 4 bytes, so rows 0..3, 4..7 and 8..11 come back in
  // reverse order while bytes inside a row keep theirs.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i);
  fw::reverseRows(image);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));
  fw::Image one(3, 1, 1);
  one.pixels = {1, 2, 3};
  // A single row is left unchanged.
  fw::reverseRows(one);
  EXPECT_EQ(one.pixels, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ToRgba, SpreadsGreyAndFillsAlpha) {
  struct Case {
    int channels;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  };
  // One channel is grey and two are grey and alpha; grey is copied to R, G and B, and a missing
  // alpha becomes 255.
  const Case cases[] = {{1, {7}, {7, 7, 7, 255}},
                        {2, {7, 9}, {7, 7, 7, 9}},
                        {3, {1, 2, 3}, {1, 2, 3, 255}},
                        {4, {1, 2, 3, 4}, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    fw::Image image(1, 1, c.channels);
    image.pixels.assign(c.in.begin(), c.in.end());
    const fw::Image rgba = fw::toRgba(image);
    EXPECT_EQ(rgba.channels, 4);
    EXPECT_EQ(rgba.pixels, c.out) << "channels " << c.channels;
  }
}

// Reads the luminance from the first byte of the four-channel result.
uint8_t lumOf(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  fw::Image image(1, 1, 4);
  image.pixels = {r, g, b, a};
  return fw::toLuminance(image).pixels[0];
}

TEST(ToLuminance, GreysStayAndPrimariesWeigh709) {
  for (int g = 0; g < 256; ++g) {
    const auto v = static_cast<uint8_t>(g);
    // The weights sum to one, so every grey must come back as itself despite floating-point error.
    ASSERT_EQ(lumOf(v, v, v), v);
  }
  // 255*0.2126 = 54.2, 255*0.7152 = 182.4 and 255*0.0722 = 18.4, each rounding down.
  EXPECT_EQ(lumOf(255, 0, 0), 54);
  EXPECT_EQ(lumOf(0, 255, 0), 182);
  EXPECT_EQ(lumOf(0, 0, 255), 18);
}

TEST(ToLuminance, RoundsTiesToEvenAndClamps) {
  // s = 86.49999999999999 in double arithmetic.
  EXPECT_EQ(fw::luminance709(20, 115, 0), 86);
  // Exact halves go to the even neighbour, so 86.5 gives 86 and 87.5 gives 88; -3 clamps to 0.
  EXPECT_EQ(fw::roundLuminance(86.5), 86);
  EXPECT_EQ(fw::roundLuminance(87.5), 88);
  EXPECT_EQ(fw::roundLuminance(86.51), 87);
  EXPECT_EQ(fw::roundLuminance(-3.0), 0);
  EXPECT_EQ(fw::roundLuminance(255.0), 255);
  // Alpha does not enter the luminance.
  EXPECT_EQ(lumOf(10, 10, 10, 77), 10);
  fw::Image withAlpha(1, 1, 2);
  withAlpha.pixels = {9, 33};
  // The result stays four channels: the grey fills R, G and B and alpha is carried over.
  EXPECT_EQ(fw::toLuminance(withAlpha).pixels, (std::vector<uint8_t>{9, 9, 9, 33}));
}

// The rounding written out with floor and fmod, as a reference for the fast
// one on every RGB triple.
uint8_t referenceLuminance(uint8_t r, uint8_t g, uint8_t b) {
  // Adds green, then red, then blue; floating-point addition depends on order, so this order fixes
  // the last bit of s and with it which side of .5 a near-tie falls.
  double s = g * 0.7152 + r * 0.2126;
  s = s + b * 0.0722;
  // Written as !(s > 0.0) so that zero, negatives and NaN all give 0.
  if (!(s > 0.0)) return 0;
  if (s >= 255.0) return 255;
  const double f = std::floor(s);
  const double frac = s - f;
  // A tie rounds up only from an odd floor: 86.5 stays 86, 87.5 becomes 88.
  const bool up = frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0);
  return static_cast<uint8_t>(up ? f + 1.0 : f);
}

TEST(ToLuminance, EveryRgbTripleRoundsAsTheReference) {
  // 65536 x 256 = 16777216 texels, one for each RGB triple.
  fw::Image all(256 * 256, 256, 3);
  // For texel t = i/3, red is t/65536, green t/256 and blue t, the last two wrapping modulo 256 in
  // the cast; texel 65793 is (1, 1, 1).
  for (size_t i = 0; i < all.pixels.size(); ++i)
    all.pixels[i] = static_cast<uint8_t>(i % 3 == 0   ? i / 3 / 65536
                                         : i % 3 == 1 ? i / 3 / 256
                                                      : i / 3);
  const fw::Image grey = fw::toLuminance(all);
  size_t mismatches = 0;
  for (size_t t = 0; t < all.pixels.size() / 3; ++t) {
    const uint8_t* p = &all.pixels[t * 3];
    // toLuminance returns four channels, so texel t's grey is at t*4.
    mismatches += grey.pixels[t * 4] != referenceLuminance(p[0], p[1], p[2]);
  }
  EXPECT_EQ(mismatches, 0u);
  // std::nearbyint rounds ties to even under the default rounding mode, so 0.5, 2.5 and 254.5 go
  // down and 1.5 goes up; the clamp covers -1 and 300.
  for (double s : {-1.0, 0.0, 0.5, 1.5, 2.5, 2.5000001, 254.5, 254.9999, 255.0, 300.0})
    EXPECT_EQ(fw::roundLuminance(s), std::clamp(std::nearbyint(s), 0.0, 255.0)) << s;
}

TEST(ToUtf8, KeepsNonAsciiBytes) {
  // The path holds UTF-8 bytes for non-ASCII letters, which must come back unchanged; an empty
  // path gives an empty string.
  EXPECT_EQ(fw::toUtf8(std::filesystem::path("Stra\xc3\x9f"
                                             "e/\xc3\xa9t\xc3\xa9.png")),
            "Stra\xc3\x9f"
            "e/\xc3\xa9t\xc3\xa9.png");
  EXPECT_EQ(fw::toUtf8(std::filesystem::path()), "");
}

}  // namespace

namespace {

// Builds a one-row image; pixels must hold width*channels bytes for it to be valid.
fw::Image imageOf(int32_t width, int32_t channels, std::vector<uint8_t> pixels) {
  fw::Image image(width, 1, channels);
  image.pixels.assign(pixels.begin(), pixels.end());
  return image;
}

TEST(Image, AnUnfilledImageIsCheckedAndSizedAsAnyOther) {
  // unfilled applies the same shape check as the constructor.
  EXPECT_EQ(messageOf([] { fw::Image::unfilled(8, 8, 5); }), "invalid image shape 8x8x5");
  const fw::Image image = fw::Image::unfilled(3, 2, 2);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.channels, 2);
  EXPECT_EQ(image.pixels.size(), 12u);
  EXPECT_NO_THROW(image.validate("unfilled"));
  // The zero-filled constructor still zeroes memory a freed image held.
  {
    fw::Image used(64, 64, 4);
    // Filling with 9 makes any byte that was not cleared show up in the next image.
    std::fill(used.pixels.begin(), used.pixels.end(), uint8_t{9});
  }
  const fw::Image zeroed(64, 64, 4);
  EXPECT_TRUE(
      std::all_of(zeroed.pixels.begin(), zeroed.pixels.end(), [](uint8_t v) { return v == 0; }));
}

TEST(Image, CopiesAreWholeAndIndependent) {
  fw::Image a = imageOf(2, 3, {1, 2, 3, 4, 5, 6});
  fw::Image b = a;
  fw::Image c(1, 1, 1);
  // c is copy-assigned over a different shape, b copy-constructed; changing a afterwards must
  // reach neither.
  c = a;
  a.pixels[0] = 99;
  EXPECT_EQ(b.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(c.pixels, b.pixels);
  EXPECT_EQ(c.width, 2);
  EXPECT_EQ(c.channels, 3);
  EXPECT_NE(a.pixels, b.pixels);
  const fw::Image empty;
  // Copying a default image gives no pixels.
  EXPECT_TRUE(fw::Image(empty).pixels.empty());
}

// Each image narrowed to its fewest channels gives back the same RGBA, and
// no fewer channels would.
TEST(FewestChannels, KeepOnlyWhatTheTexelsNeed) {
  struct Case {
    const char* what;
    fw::Image image;
    int32_t fewest;
  };
  // One channel when every texel is grey (R = G = B) with alpha 255 or none, two when grey but
  // some alpha is below 255, three for opaque colour, four otherwise.
  const Case cases[] = {
      {"grey", imageOf(2, 1, {3, 4}), 1},
      {"grey, opaque alpha", imageOf(2, 2, {3, 255, 4, 255}), 1},
      {"grey and alpha", imageOf(2, 2, {3, 255, 4, 254}), 2},
      {"RGB of greys", imageOf(2, 3, {5, 5, 5, 7, 7, 7}), 1},
      {"RGB", imageOf(2, 3, {5, 5, 5, 7, 8, 7}), 3},
      {"RGBA of opaque greys", imageOf(2, 4, {5, 5, 5, 255, 9, 9, 9, 255}), 1},
      {"RGBA of translucent greys", imageOf(2, 4, {5, 5, 5, 255, 9, 9, 9, 0}), 2},
      {"opaque RGBA", imageOf(2, 4, {5, 5, 5, 255, 9, 9, 8, 255}), 3},
      {"RGBA", imageOf(2, 4, {5, 5, 5, 255, 9, 9, 8, 1}), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fw::fewestChannels(c.image), c.fewest);
    const fw::Image narrow = fw::withChannels(c.image, c.fewest);
    EXPECT_EQ(narrow.channels, c.fewest);
    // Equal RGBA shows the narrowing lost nothing.
    EXPECT_EQ(fw::toRgba(narrow).pixels, fw::toRgba(c.image).pixels);
  }
}

TEST(FewestChannels, LongImagesAreScannedOnEveryThread) {
  // Large enough to be split over threads; one texel near the end differs.
  fw::Image image(1024, 1024, 4);
  // Alpha is 255 and R, G, B all equal i/4 cut to a byte, so every texel is an opaque grey.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i / 4);
  EXPECT_EQ(fw::fewestChannels(image), 1);
  // Byte size-8 starts texel (1022, 1023), so size-7 is its green; flipping its low bit makes that
  // one texel coloured.
  image.pixels[image.pixels.size() - 7] ^= 1;
  EXPECT_EQ(fw::fewestChannels(image), 3);
  // size-5 is the same texel's alpha, and 254 makes it translucent.
  image.pixels[image.pixels.size() - 5] = 254;
  EXPECT_EQ(fw::fewestChannels(image), 4);
  const fw::Image rgb = fw::withChannels(image, 3);
  // Dropping alpha keeps the RGB bytes, including the changed green at (1022, 1023).
  EXPECT_EQ(rgb.texel(1023, 1023, 2), image.texel(1023, 1023, 2));
  EXPECT_EQ(rgb.texel(1022, 1023, 1), image.texel(1022, 1023, 1));
}

TEST(FewestChannels, OnlyCountsThatTheImageHolds) {
  const fw::Image rgb = imageOf(1, 3, {1, 2, 3});
  // 2, 4 and 0 are each refused with the same message form, while 3 returns the pixels as they
  // were.
  EXPECT_EQ(messageOf([&] { fw::withChannels(rgb, 2); }),
            "withChannels: cannot take 2 channels of 3");
  EXPECT_EQ(messageOf([&] { fw::withChannels(rgb, 4); }),
            "withChannels: cannot take 4 channels of 3");
  EXPECT_EQ(messageOf([&] { fw::withChannels(rgb, 0); }),
            "withChannels: cannot take 0 channels of 3");
  EXPECT_EQ(fw::withChannels(rgb, 3).pixels, rgb.pixels);
}

// The compact grey is toLuminance with no more channels than it needs,
// made from the image or from its luminance bytes.
TEST(CompactLuminance, IsTheLuminanceImageWithFewerChannels) {
  struct Case {
    const char* what;
    fw::Image image;
    int32_t channels;
  };
  // The RGB texels give 54 and 86 and are opaque, so one channel; an alpha of 7 or 40 needs a
  // second.
  const Case cases[] = {
      {"grey", imageOf(2, 1, {3, 200}), 1},
      {"grey and alpha", imageOf(2, 2, {3, 255, 200, 7}), 2},
      {"RGB", imageOf(2, 3, {255, 0, 0, 20, 115, 0}), 1},
      {"opaque RGBA", imageOf(2, 4, {255, 0, 0, 255, 0, 0, 255, 255}), 1},
      {"RGBA", imageOf(2, 4, {255, 0, 0, 255, 0, 0, 255, 40}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fw::Image expected = fw::toLuminance(c.image);
    const fw::Image grey = fw::compactLuminance(c.image);
    EXPECT_EQ(grey.channels, c.channels);
    EXPECT_EQ(fw::toRgba(grey).pixels, expected.pixels);
    // Luminance bytes computed outside must give the same bytes as computing them inside.
    const fw::Image given = fw::compactLuminance(c.image, fw::luminanceBytes(c.image));
    EXPECT_EQ(given.channels, c.channels);
    EXPECT_EQ(given.pixels, grey.pixels);
  }
  // Three luminance values for a two-texel image are refused, with both counts in the message.
  EXPECT_EQ(messageOf([] {
              fw::compactLuminance(imageOf(2, 1, {1, 2}), fw::PixelBytes(3));
            }),
            "compactLuminance: luminance of 3 texels for an image of 2");
}

}  // namespace
