// PNG files as the exporter writes them: whatever the content, decoding a
// written file gives back exactly the pixels written, also when several
// threads encode at once, and every chunk is whole and checksummed.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/image_files.h"
#include "core/png_encoder.h"
#include "tests/core/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// Noise has no pattern, flat and gradient are highly regular, and panels are 16-texel squares with
// a small jitter.
enum class Content { Noise, Flat, Gradient, Panels };

struct RoundTripCase {
  int32_t width, height, channels;
  Content content;
};

fw::Image makeImage(const RoundTripCase& c, uint32_t seed = 1) {
  fw::Image image(c.width, c.height, c.channels);
  // The state steps as a linear congruential sequence once per byte, so a given case and seed
  // always give the same image.
  uint32_t state = seed * 2654435761u + 7;
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      for (int32_t ch = 0; ch < c.channels; ++ch) {
        state = state * 1664525u + 1013904223u;
        int value = 0;
        switch (c.content) {
          case Content::Noise:
            // Noise takes the state's top byte.
            value = static_cast<int>(state >> 24);
            break;
          case Content::Flat:
            // One value per channel: 200, 160, 120, 80.
            value = 200 - 40 * ch;
            break;
          case Content::Gradient:
            // The cast below wraps values over 255; for example, x = 100, y = 0, channel 0 gives
            // 300, stored as 44.
            value = x * 3 + y * 5 + ch * 60;
            break;
          case Content::Panels:
            // A 16-texel checkerboard of 40 and 180, plus 0 to 7 from the state's top three bits.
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
  // The pixel vectors are compared as a whole, so a failure does not print every byte.
  EXPECT_TRUE(read.pixels == written.pixels);
}

TEST_F(PngEncoding, DecodingAWrittenFileGivesTheWrittenPixels) {
  // Sizes run from 1x1 to 1024x1024, including a one-texel-wide column and a wide strip, and every
  // channel count from 1 to 4 appears.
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
  // 512 x 512 x 4 is 1048576 bytes, so the flat map must compress to under 10485 bytes.
  EXPECT_LT(fs::file_size(file), image.pixels.size() / 100);
}

TEST_F(PngEncoding, ThreadsEncodingAtOnceWriteWhatOneThreadWrites) {
  constexpr int kThreads = 4;
  std::vector<fw::Image> images;
  for (int i = 0; i < kThreads; ++i)
    images.push_back(makeImage({300, 200, 4, i % 2 ? Content::Panels : Content::Noise},
                               static_cast<uint32_t>(i)));
  // Reference files are written by one thread, before any concurrency.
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

// The file an encoder's pieces make.
std::vector<uint8_t> fileOf(const fw::EncodedPng& png) {
  std::vector<uint8_t> file;
  // The pieces are concatenated in order to form the file.
  for (const fw::ByteRange& piece : png.pieces())
    file.insert(file.end(), piece.data, piece.data + piece.size);
  return file;
}

// PNG stores lengths and checksums as 4-byte big-endian integers.
uint32_t bigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// The chunks after the signature, each checked against its checksum.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
  // After the 8-byte signature, each chunk is a 4-byte length, a 4-byte type, the data and a
  // CRC-32 over type and data, which is 12 bytes beyond the data.
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
  std::vector<Chunk> chunks;
  // Stops when fewer than 12 bytes remain or a chunk's length runs past the file. The test's byte
  // total then catches anything left over.
  for (size_t at = signature.size(); at + 12 <= file.size();) {
    const size_t size = bigEndian(&file[at]);
    if (at + 12 + size > file.size()) break;
    const uint8_t* type = &file[at + 4];
    chunks.push_back({std::string(type, type + 4), {type + 4, type + 4 + size}});
    EXPECT_EQ(bigEndian(type + 4 + size), ::crc32(0, type, static_cast<uInt>(size + 4)))
        << chunks.back().type << " at " << at;
    at += 12 + size;
  }
  return chunks;
}

// The filter byte of each row, from the inflated data of the IDAT chunks.
std::vector<uint8_t> rowFilters(const std::vector<Chunk>& chunks, const fw::Image& image) {
  std::vector<uint8_t> stream;
  for (const Chunk& chunk : chunks)
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  // Each row is one filter-type byte plus width * channels bytes; for example, 7 texels of 2
  // channels give 15.
  const size_t rowBytes = static_cast<size_t>(image.width) * image.channels + 1;
  // The spare byte means a stream that inflates to more than the rows fails the size check instead
  // of fitting exactly.
  std::vector<uint8_t> rows(rowBytes * image.height + 1);
  uLongf size = rows.size();
  EXPECT_EQ(::uncompress(rows.data(), &size, stream.data(), stream.size()), Z_OK);
  EXPECT_EQ(size, rowBytes * image.height);
  std::vector<uint8_t> filters;
  // The first byte of each row is its filter type.
  for (size_t at = 0; at < size; at += rowBytes) filters.push_back(rows[at]);
  return filters;
}

// Header, data split over chunks of at most the limit, end; the header
// tells the image's shape, and the data inflate to its rows.
TEST(PngChunks, EveryChunkIsWholeAndChecksummed) {
  const RoundTripCase cases[] = {
      {1, 1, 1, Content::Flat},
      {7, 3, 2, Content::Gradient},
      {333, 17, 3, Content::Noise},
      {64, 64, 4, Content::Panels},
  };
  // PNG colour type by channel count: 0 grey, 4 grey with alpha, 2 RGB, 6 RGBA. Index 0 is unused.
  const uint8_t colourTypes[] = {0, 0, 4, 2, 6};
  for (const RoundTripCase& c : cases) {
    // Both the default limit and a 100-byte one, which spreads larger images' data over many IDAT
    // chunks.
    for (const size_t limit : {fw::kMaxPngChunkBytes, size_t{100}}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                   std::to_string(c.channels) + ", chunks of " + std::to_string(limit));
      const fw::Image image = makeImage(c);
      fw::EncodedPng png;
      ASSERT_TRUE(png.encode(image, limit));
      const std::vector<uint8_t> file = fileOf(png);
      const std::vector<Chunk> chunks = chunksOf(file);
      ASSERT_GE(chunks.size(), 3u);
      EXPECT_EQ(chunks.front().type, "IHDR");
      ASSERT_EQ(chunks.front().data.size(), 13u);
      const uint8_t* header = chunks.front().data.data();
      EXPECT_EQ(bigEndian(header), static_cast<uint32_t>(c.width));
      EXPECT_EQ(bigEndian(header + 4), static_cast<uint32_t>(c.height));
      // Bit depth 8, then the colour type, then zero for the compression, filter and interlace
      // methods.
      const std::vector<uint8_t> format = {8, colourTypes[c.channels], 0, 0, 0};
      EXPECT_EQ(std::vector<uint8_t>(header + 8, header + 13), format);
      // Every chunk between the header and the end is data, none over the limit.
      for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        EXPECT_LE(chunks[i].data.size(), limit);
      }
      EXPECT_EQ(chunks.back().type, "IEND");
      EXPECT_TRUE(chunks.back().data.empty());
      // The 8 signature bytes plus 12 per chunk and the data must add up to the whole file.
      size_t chunkBytes = 8;
      for (const Chunk& chunk : chunks) chunkBytes += 12 + chunk.data.size();
      EXPECT_EQ(chunkBytes, file.size()) << "bytes after the end";
      // PNG filter types run from 0 to 4.
      for (const uint8_t filter : rowFilters(chunks, image)) EXPECT_LE(filter, 4);
      expectSamePixels(fw::decodeImage(file, "encoded"), image);
    }
  }
}

// Each row takes the filter that predicts it best: a ramp across the
// first row is the left neighbour's difference (sub), and each row below
// that repeats it is the one above's (up).
TEST(PngChunks, RowsTakeTheFilterThatPredictsThem) {
  fw::Image ramp(64, 8, 3);
  for (int32_t y = 0; y < ramp.height; ++y)
    for (int32_t x = 0; x < ramp.width; ++x)
      for (int32_t c = 0; c < 3; ++c) ramp.at(x, y, c) = static_cast<uint8_t>(x * 3 + c * 40);
  fw::EncodedPng png;
  ASSERT_TRUE(png.encode(ramp));
  const std::vector<uint8_t> filters = rowFilters(chunksOf(fileOf(png)), ramp);
  // Sub (1) for the first row, whose bytes differ by 3 from their left neighbours, then up (2) for
  // each identical row below, whose difference from the row above is 0.
  const std::vector<uint8_t> subThenUp = {1, 2, 2, 2, 2, 2, 2, 2};
  EXPECT_EQ(filters, subThenUp);
}

}  // namespace
