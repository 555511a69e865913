// PNG files as the exporter writes them: whatever the content, decoding a
// written file gives back exactly the pixels written, also when several
// threads encode at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/image_files.h"
#include "tests/core/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

enum class Content { Noise, Flat, Gradient, Panels };

struct RoundTripCase {
  int32_t width, height, channels;
  Content content;
};

fw::Image makeImage(const RoundTripCase& c, uint32_t seed = 1) {
  fw::Image image(c.width, c.height, c.channels);
  uint32_t state = seed * 2654435761u + 7;
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      for (int32_t ch = 0; ch < c.channels; ++ch) {
        state = state * 1664525u + 1013904223u;
        int value = 0;
        switch (c.content) {
          case Content::Noise:
            value = static_cast<int>(state >> 24);
            break;
          case Content::Flat:
            value = 200 - 40 * ch;
            break;
          case Content::Gradient:
            value = x * 3 + y * 5 + ch * 60;
            break;
          case Content::Panels:
            value = ((x / 16 + y / 16) % 2 ? 180 : 40) + static_cast<int>((state >> 28) & 7);
            break;
        }
        image.at(x, y, ch) = static_cast<uint8_t>(value);
      }
  return image;
}

using PngEncoding = fwtest::TempFolderTest;

void expectSamePixels(const fw::Image& read, const fw::Image& written) {
  EXPECT_EQ(read.width, written.width);
  EXPECT_EQ(read.height, written.height);
  EXPECT_EQ(read.channels, written.channels);
  EXPECT_TRUE(read.pixels == written.pixels);
}

TEST_F(PngEncoding, DecodingAWrittenFileGivesTheWrittenPixels) {
  const RoundTripCase cases[] = {
      {1, 1, 1, Content::Noise},        {1, 1, 4, Content::Flat},
      {7, 3, 2, Content::Gradient},     {333, 17, 3, Content::Noise},
      {256, 256, 4, Content::Panels},   {640, 480, 1, Content::Flat},
      {1024, 1024, 4, Content::Noise},  {1, 700, 3, Content::Gradient},
      {2048, 64, 4, Content::Gradient},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.channels) + " content " +
                 std::to_string(static_cast<int>(c.content)));
    const fw::Image image = makeImage(c);
    const fs::path file = folder_ / "map.png";
    fw::savePng(file, image);
    expectSamePixels(fw::loadImage(file), image);
  }
}

TEST_F(PngEncoding, RepetitiveMapsCompressWell) {
  const fw::Image image = makeImage({512, 512, 4, Content::Flat});
  const fs::path file = folder_ / "flat.png";
  fw::savePng(file, image);
  EXPECT_LT(fs::file_size(file), image.pixels.size() / 100);
}

TEST_F(PngEncoding, ThreadsEncodingAtOnceWriteWhatOneThreadWrites) {
  constexpr int kThreads = 4;
  std::vector<fw::Image> images;
  for (int i = 0; i < kThreads; ++i)
    images.push_back(makeImage({300, 200, 4, i % 2 ? Content::Panels : Content::Noise},
                               static_cast<uint32_t>(i)));
  for (int i = 0; i < kThreads; ++i)
    fw::savePng(folder_ / ("alone" + std::to_string(i) + ".png"), images[i]);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round)
        fw::savePng(folder_ / ("together" + std::to_string(i) + ".png"), images[i]);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(fw::readFileBytes(folder_ / ("together" + n + ".png")),
              fw::readFileBytes(folder_ / ("alone" + n + ".png")));
    expectSamePixels(fw::loadImage(folder_ / ("together" + n + ".png")), images[i]);
  }
}

}  // namespace
