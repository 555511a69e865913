/*
 * Tests packHexrallyNormal, which turns a normal map of one to four channels into four. Red and
 * green are pulled into the unit disc around the middle, and blue is copied. Alpha comes from the
 * specular mask when one is given and is 0 otherwise. Mismatched sizes and empty images throw
 * invalid_argument with a message naming the problem.
 */
#include "core/normal_packing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using fw::Image;

struct RgCase {
  uint8_t r, g;
  uint8_t expectedR, expectedG;
};

TEST(PackHexrallyNormal, PullsTexelsIntoTheUnitDisc) {
  // Each entry is the input red and green followed by the expected output. The pulls are symmetric
  // about the middle: 255 becomes 254 and 0 becomes 1 (they sum to 255), the corner 255,255 lands
  // on the diagonal at 217,217, and 0,0 lands at 38,38.
  const std::vector<RgCase> cases = {
      {200, 200, 200, 200}, {127, 127, 127, 127}, {240, 128, 240, 128},  // inside: unchanged
      {255, 128, 254, 128}, {0, 127, 1, 127},                            // just outside
      {255, 255, 217, 217}, {0, 0, 38, 38},                              // corners
      {255, 127, 254, 127}, {128, 0, 128, 1},
  };
  // One row of texels, one per case, with three channels.
  Image normal(static_cast<int32_t>(cases.size()), 1, 3);
  for (size_t i = 0; i < cases.size(); ++i) {
    normal.pixels[i * 3] = cases[i].r;
    normal.pixels[i * 3 + 1] = cases[i].g;
    // Blue gets a distinct value per texel, 100 + i, so a dropped or shuffled blue channel shows.
    normal.pixels[i * 3 + 2] = static_cast<uint8_t>(100 + i);
  }
  const Image packed = fw::packHexrallyNormal(normal, nullptr);
  ASSERT_EQ(packed.channels, 4);
  for (size_t i = 0; i < cases.size(); ++i) {
    const int r = cases[i].r, g = cases[i].g;
    EXPECT_EQ(packed.pixels[i * 4], cases[i].expectedR) << r << "," << g;
    EXPECT_EQ(packed.pixels[i * 4 + 1], cases[i].expectedG) << r << "," << g;
    EXPECT_EQ(packed.pixels[i * 4 + 2], 100 + i) << "blue kept";
    EXPECT_EQ(packed.pixels[i * 4 + 3], 0) << "no mask: alpha 0";
  }
}

TEST(PackHexrallyNormal, AlphaIsTheMasksRed) {
  Image normal(2, 1, 4);
  normal.pixels = {128, 128, 255, 255, 128, 128, 255, 255};
  Image mask(2, 1, 4);
  // Red is what must reach the output alpha: 7 for the first texel and 250 for the second.
  mask.pixels = {7, 1, 2, 0, 250, 3, 4, 9};  // the mask's own alpha does not matter
  const Image packed = fw::packHexrallyNormal(normal, &mask);
  EXPECT_EQ(packed.pixels[3], 7);
  EXPECT_EQ(packed.pixels[7], 250);
  EXPECT_EQ(normal.pixels[3], 255) << "input unchanged";

  // A one-channel mask supplies its only channel as the alpha.
  Image grey(2, 1, 1);
  grey.pixels = {33, 44};
  const Image fromGrey = fw::packHexrallyNormal(normal, &grey);
  EXPECT_EQ(fromGrey.pixels[3], 33);
  EXPECT_EQ(fromGrey.pixels[7], 44);
}

TEST(PackHexrallyNormal, EveryChannelCountPacksAsItsRgba) {
  // Every channel count from 1 to 4 must pack exactly as its toRgba expansion does, with the same
  // two-channel mask both times.
  for (int32_t channels = 1; channels <= 4; ++channels) {
    Image normal(3, 2, channels);
    for (size_t i = 0; i < normal.pixels.size(); ++i)
      normal.pixels[i] = static_cast<uint8_t>(i * 53 + 7);
    Image mask(3, 2, 2);
    for (size_t i = 0; i < mask.pixels.size(); ++i) mask.pixels[i] = static_cast<uint8_t>(i * 31);
    EXPECT_EQ(fw::packHexrallyNormal(normal, &mask).pixels,
              fw::packHexrallyNormal(fw::toRgba(normal), &mask).pixels)
        << channels << " channels";
  }
}

TEST(PackHexrallyNormal, RejectsBadArguments) {
  const Image normal(64, 64, 4);
  const Image mask(32, 32, 4);
  try {
    fw::packHexrallyNormal(normal, &mask);
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The size mismatch is reported with both sizes, the normal map's first.
    EXPECT_STREQ(e.what(),
                 "packHexrallyNormal: the normal map is 64x64 but the specular mask is 32x32");
  }
  const Image empty;
  try {
    fw::packHexrallyNormal(normal, &empty);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "packHexrallyNormal: specularMask: invalid image shape 0x0x0");
  }
  EXPECT_THROW(fw::packHexrallyNormal(empty, nullptr), std::invalid_argument);
}

}  // namespace
