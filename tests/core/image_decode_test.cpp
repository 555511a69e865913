// The decoders behind fw::decodeImage on good files of each flavour and on
// broken and hostile ones: every bad file gets its error, none a picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image_files.h"
#include "tests/message_of.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;
using fwtest::messageOf;

const fs::path kImages = fs::path(BRINDLEMOOR_SHARED_TEST_DATA) / "images";
const fs::path kHostile = fs::path(BRINDLEMOOR_SHARED_TEST_DATA) / "hostile-images";
// Inputs the image_decode fuzz target found slow or crashing.
const fs::path kFuzzFound =
    fs::path(BRINDLEMOOR_SHARED_TEST_DATA) / "fuzz-regressions/image_decode";

void appendBigEndian(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

struct PngChunk {
  std::string type;
  Bytes data;
};

Bytes chunkBytes(const PngChunk& chunk) {
  Bytes body(chunk.type.begin(), chunk.type.end());
  body.insert(body.end(), chunk.data.begin(), chunk.data.end());
  Bytes out;
  appendBigEndian(out, static_cast<uint32_t>(chunk.data.size()));
  out.insert(out.end(), body.begin(), body.end());
  appendBigEndian(out,
                  static_cast<uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

Bytes deflated(const Bytes& raw) {
  uLongf length = ::compressBound(static_cast<uLong>(raw.size()));
  Bytes out(length);
  EXPECT_EQ(::compress(out.data(), &length, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(length);
  return out;
}

// A PNG file: IHDR, the extra chunks, one IDAT of the scanlines (each with
// its filter byte), IEND.
Bytes pngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
              const std::vector<PngChunk>& extra, const Bytes& scanlines) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  for (uint8_t b : {depth, colourType, uint8_t{0}, uint8_t{0}, uint8_t{0}}) header.push_back(b);
  std::vector<PngChunk> chunks = {{"IHDR", header}};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back({"IDAT", deflated(scanlines)});
  chunks.push_back({"IEND", {}});
  for (const PngChunk& chunk : chunks) {
    const Bytes bytes = chunkBytes(chunk);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

Bytes readData(const fs::path& file) {
  return fw::readFileBytes(file);
}

// The JPEG with its frame header claiming another size.
Bytes jpegClaiming(Bytes jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2 || jpeg[i + 1] == 0xc9)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

Bytes tgaHeader(uint8_t type, int width, int height, uint8_t bits) {
  Bytes h(18, 0);
  h[2] = type;
  h[12] = static_cast<uint8_t>(width & 0xff);
  h[13] = static_cast<uint8_t>(width >> 8);
  h[14] = static_cast<uint8_t>(height & 0xff);
  h[15] = static_cast<uint8_t>(height >> 8);
  h[16] = bits;
  return h;
}

Bytes withByteFlipped(Bytes bytes, size_t index) {
  bytes[index] ^= 0xff;
  return bytes;
}

Bytes firstBytes(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST(ImageDecode, JpegFlavoursDecodeToTheirChannelCounts) {
  struct Case {
    const char* file;
    int channels;
  };
  for (const Case& c : {Case{"jpeg-baseline.jpg", 3}, Case{"jpeg-grey.jpg", 1},
                        Case{"jpeg-progressive.jpg", 3}, Case{"jpeg-cmyk.jpg", 3}}) {
    const fw::Image image = fw::loadImage(kImages / c.file);
    EXPECT_EQ(image.width, 17) << c.file;
    EXPECT_EQ(image.height, 9) << c.file;
    EXPECT_EQ(image.channels, c.channels) << c.file;
  }
}

TEST(ImageDecode, PngChannelsFollowTheFileAndItsTransparency) {
  const PngChunk palette{"PLTE", {255, 0, 0, 0, 0, 255}};
  const PngChunk paletteAlpha{"tRNS", {255, 0}};
  const PngChunk greyKey{"tRNS", {0, 7}};
  struct Case {
    const char* what;
    Bytes png;
    int channels;
    Bytes pixels;
  };
  const Case cases[] = {
      {"palette", pngFile(2, 1, 8, 3, {palette}, {0, 0, 1}), 3, {255, 0, 0, 0, 0, 255}},
      {"palette with alpha",
       pngFile(2, 1, 8, 3, {palette, paletteAlpha}, {0, 0, 1}),
       4,
       {255, 0, 0, 255, 0, 0, 255, 0}},
      {"16-bit grey", pngFile(1, 1, 16, 0, {}, {0, 0x12, 0x34}), 1, {0x12}},
      {"grey with a transparent key", pngFile(2, 1, 8, 0, {greyKey}, {0, 7, 9}), 2, {7, 0, 9, 255}},
      {"grey and alpha", pngFile(1, 1, 8, 4, {}, {0, 5, 6}), 2, {5, 6}},
      {"RGB", pngFile(1, 1, 8, 2, {}, {0, 1, 2, 3}), 3, {1, 2, 3}},
      {"16-bit RGB",
       pngFile(1, 1, 16, 2, {}, {0, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}),
       3,
       {0x12, 0x56, 0x9a}},
      {"16-bit RGBA",
       pngFile(1, 1, 16, 6, {}, {0, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}),
       4,
       {0x12, 0x56, 0x9a, 0xde}},
      {"RGB with a transparent key",
       pngFile(2, 1, 8, 2, {PngChunk{"tRNS", {0, 1, 0, 2, 0, 3}}}, {0, 1, 2, 3, 4, 5, 6}),
       4,
       {1, 2, 3, 0, 4, 5, 6, 255}},
      {"RGBA", pngFile(1, 1, 8, 6, {}, {0, 1, 2, 3, 4}), 4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const fw::Image image = fw::decodeImage(c.png, c.what);
    EXPECT_EQ(image.channels, c.channels) << c.what;
    EXPECT_EQ(image.pixels, c.pixels) << c.what;
  }
}

TEST(ImageDecode, AFullTgaAtTheSideLimitDecodes) {
  Bytes tga = tgaHeader(2, 16384, 1, 24);
  tga.resize(tga.size() + 16384 * 3, 9);
  const fw::Image image = fw::decodeImage(tga, "edge");
  EXPECT_EQ(image.width, 16384);
  EXPECT_EQ(image.pixels.back(), 9);
}

// Every case is an error with its reason, never an image: corrupt Huffman
// tables, headers without pixels, sizes over the limits, truncated and
// damaged data.
TEST(ImageDecode, BrokenAndHostileFilesGiveTheirErrors) {
  const Bytes jpeg = readData(kImages / "jpeg-baseline.jpg");
  const Bytes progressive = readData(kImages / "jpeg-progressive.jpg");
  const Bytes arithmetic = readData(kImages / "jpeg-arithmetic.jpg");
  const Bytes png = pngFile(2, 2, 8, 2, {}, {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12});
  Bytes rleHeaderOnly = tgaHeader(10, 8192, 8192, 32);
  rleHeaderOnly.resize(rleHeaderOnly.size() + 600, 0x7f);
  struct Case {
    const char* label;
    Bytes bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"huffman-1.jpg", readData(kHostile / "huffman-1.jpg"),
       "Corrupt JPEG data: 11 extraneous bytes before marker 0xc2"},
      {"huffman-2.jpg", readData(kHostile / "huffman-2.jpg"),
       "Corrupt JPEG data: 5 extraneous bytes before marker 0xc4"},
      {"huffman-3.jpg", readData(kHostile / "huffman-3.jpg"),
       "Corrupt JPEG data: 2 extraneous bytes before marker 0xc2"},
      {"header-only-64x64.tga", readData(kHostile / "header-only-64x64.tga"),
       "truncated image data"},
      {"header-only 8192x8192 TGA", tgaHeader(2, 8192, 8192, 24), "truncated image data"},
      {"run-length 8192x8192 TGA", rleHeaderOnly, "truncated image data"},
      {"8193x8192 TGA", tgaHeader(2, 8193, 8192, 24), "image too large (8193x8192)"},
      {"16385x1 TGA", tgaHeader(2, 16385, 1, 8), "image too large (16385x1)"},
      {"short 8192x8192 JPEG", jpegClaiming(jpeg, 8192, 8192), "Premature end of JPEG file"},
      {"short 8192x8192 progressive JPEG", jpegClaiming(progressive, 8192, 8192),
       "Premature end of JPEG file"},
      {"short 8192x8192 arithmetic JPEG", jpegClaiming(arithmetic, 8192, 8192),
       "arithmetic-coded JPEG is not supported"},
      {"16384x16384 JPEG", jpegClaiming(jpeg, 16384, 16384), "image too large (16384x16384)"},
      {"truncated JPEG", firstBytes(jpeg, jpeg.size() / 2), "Premature end of JPEG file"},
      {"JPEG without its end", firstBytes(jpeg, jpeg.size() - 2), "Premature end of JPEG file"},
      {"16000x16000 PNG", pngFile(16000, 16000, 8, 2, {}, Bytes(16001, 0)),
       "image too large (16000x16000)"},
      {"8192x8192 PNG with one row", pngFile(8192, 8192, 8, 0, {}, Bytes(8193, 0)),
       "IDAT stream too short"},
      {"truncated PNG", firstBytes(png, png.size() - 20), "end of stream"},
      {"PNG with a damaged chunk", withByteFlipped(png, 40), "unknown critical chunk"},
      {"PNG with damaged pixel data", withByteFlipped(png, 45), "invalid scanline filter"},
      {"PNG with a damaged checksum", withByteFlipped(png, 32), "invalid chunk checksum"},
      {"PNG signature alone", firstBytes(png, 8), "end of stream"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "unknown image type"},
      {"fuzz: arithmetic-timeout.jpg", readData(kFuzzFound / "arithmetic-timeout.jpg"),
       "arithmetic-coded JPEG is not supported"},
      {"fuzz: arithmetic-slow.jpg", readData(kFuzzFound / "arithmetic-slow.jpg"),
       "arithmetic-coded JPEG is not supported"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(messageOf([&] { fw::decodeImage(c.bytes, c.label); }),
              "cannot decode '" + std::string(c.label) + "': " + c.reason);
}

}  // namespace
