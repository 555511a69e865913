// The decoders behind fw::decodeImage on good files of each flavour and on
// broken and hostile ones: every bad file gets its error, none a picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
// After cstdio: jpeglib.h uses FILE and size_t without declaring them.
#include <jpeglib.h>
// After jpeglib.h: the warning codes.
#include <jerror.h>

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

// One stored texel of a TGA: a colour-map index or a pixel value, in the
// file's byte order.
using Texel = Bytes;
// A picture as texels, top row first, each row left to right.
using TexelRows = std::vector<std::vector<Texel>>;

// The texels in the order the descriptor's bits 4 (right to left) and 5
// (top to bottom) say they are stored.
std::vector<Texel> storedOrder(TexelRows rows, uint8_t descriptor) {
  if ((descriptor & 0x20) == 0) std::reverse(rows.begin(), rows.end());
  std::vector<Texel> texels;
  for (std::vector<Texel>& row : rows) {
    if ((descriptor & 0x10) != 0) std::reverse(row.begin(), row.end());
    texels.insert(texels.end(), row.begin(), row.end());
  }
  return texels;
}

// Run-length packets: a run packet for each repeat (rows may share one),
// a one-texel raw packet for a texel on its own.
Bytes runLengthCoded(const std::vector<Texel>& texels) {
  Bytes out;
  for (size_t i = 0; i < texels.size();) {
    size_t run = 1;
    while (i + run < texels.size() && run < 128 && texels[i + run] == texels[i]) ++run;
    out.push_back(static_cast<uint8_t>(run > 1 ? 0x80 | (run - 1) : 0));
    out.insert(out.end(), texels[i].begin(), texels[i].end());
    i += run;
  }
  return out;
}

// A TGA file's parts: the image type (+8 is run-length coded), a colour
// map when mapBits is not 0, and the picture stored as the descriptor says.
struct TgaParts {
  uint8_t type;
  uint8_t bits;
  uint8_t descriptor;
  TexelRows rows;
  uint8_t mapBits = 0;
  Bytes map = {};
  std::string identifier = {};
  uint16_t mapFirstIndex = 0;  // the index of the map's first entry
};

Bytes tgaFile(const TgaParts& t) {
  const int width = static_cast<int>(t.rows.front().size());
  Bytes out = tgaHeader(t.type, width, static_cast<int>(t.rows.size()), t.bits);
  out[0] = static_cast<uint8_t>(t.identifier.size());
  if (t.mapBits != 0) {
    const size_t entries = t.map.size() / ((t.mapBits + 7u) / 8u);
    out[1] = 1;
    out[3] = static_cast<uint8_t>(t.mapFirstIndex);
    out[4] = static_cast<uint8_t>(t.mapFirstIndex >> 8);
    out[5] = static_cast<uint8_t>(entries);
    out[6] = static_cast<uint8_t>(entries >> 8);
    out[7] = t.mapBits;
  }
  out[17] = t.descriptor;
  out.insert(out.end(), t.identifier.begin(), t.identifier.end());
  out.insert(out.end(), t.map.begin(), t.map.end());
  const std::vector<Texel> texels = storedOrder(t.rows, t.descriptor);
  if (t.type >= 8) {
    const Bytes packets = runLengthCoded(texels);
    out.insert(out.end(), packets.begin(), packets.end());
  } else {
    for (const Texel& texel : texels) out.insert(out.end(), texel.begin(), texel.end());
  }
  return out;
}

// A 16-bit TGA texel: the attribute (alpha) bit and 5 bits each of red,
// green and blue, little-endian.
Texel argb1555(bool alpha, unsigned r, unsigned g, unsigned b) {
  const unsigned value = (alpha ? 0x8000u : 0u) | r << 10 | g << 5 | b;
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

void appendLittleEndian32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The TGA with a TGA 2.0 footer that puts the extension area at offset.
Bytes withFooter(Bytes tga, uint32_t extensionOffset) {
  appendLittleEndian32(tga, extensionOffset);
  appendLittleEndian32(tga, 0);  // no developer area
  const char signature[] = "TRUEVISION-XFILE.";
  tga.insert(tga.end(), signature, signature + sizeof signature);
  return tga;
}

// The TGA with a TGA 2.0 extension area of the given attributes type (its
// byte 494) and the footer that points at it.
Bytes withExtensionArea(Bytes tga, uint8_t attributesType) {
  const auto offset = static_cast<uint32_t>(tga.size());
  tga.resize(tga.size() + 495, 0);
  tga[offset] = 495 & 0xff;  // the area's size, little-endian
  tga[offset + 1] = 495 >> 8;
  tga[offset + 494] = attributesType;
  return withFooter(std::move(tga), offset);
}

// A baseline JPEG of a smooth RGB pattern, encoded by libjpeg, with a
// restart marker after every restartMcus MCUs when that is not 0.
Bytes encodedJpeg(int width, int height, unsigned restartMcus = 0) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.restart_interval = restartMcus;
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<uint8_t>(i * 9 + info.next_scanline * 23);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes jpeg(buffer, buffer + length);
  std::free(buffer);
  return jpeg;
}

// The JPEG with bytes that belong to no segment (two by default) in front
// of the first marker of the given kind.
Bytes withStrayBytesBefore(Bytes jpeg, uint8_t marker, const Bytes& stray = {0x12, 0x34}) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == marker) {
      jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(i), stray.begin(), stray.end());
      return jpeg;
    }
  }
  ADD_FAILURE() << "no marker " << int{marker};
  return jpeg;
}

// Where a JPEG's first scan's entropy-coded data starts (after the SOS
// segment) and where its last restart interval starts (after the last
// RST0-RST7 marker).
struct ScanSpan {
  size_t entropyStart = 0;
  size_t lastIntervalStart = 0;
};

ScanSpan scanSpan(const Bytes& jpeg) {
  ScanSpan span;
  for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xff) continue;
    if (jpeg[i + 1] == 0xda && span.entropyStart == 0)
      span.entropyStart = i + 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    if (span.entropyStart != 0 && jpeg[i + 1] >= 0xd0 && jpeg[i + 1] <= 0xd7)
      span.lastIntervalStart = i + 2;
  }
  EXPECT_NE(span.lastIntervalStart, 0u) << "no restart marker";
  return span;
}

// What libjpeg itself says of a JPEG when it decodes it as its djpeg does:
// whether it raised an error or any warning (djpeg prints them as "Corrupt
// JPEG data: ..."), and whether one was of extraneous bytes before an
// RST0-RST7 marker, which is a restart interval that ended early.
struct LibjpegVerdict {
  bool damaged = false;
  bool intervalEndedEarly = false;
};

struct VerdictErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer to it is ours
  std::jmp_buf jump;
  LibjpegVerdict verdict;
};

void noteWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<VerdictErrors*>(info->err);
  const int marker = info->err->msg_parm.i[1];
  errors->verdict.damaged = true;
  if (info->err->msg_code == JWRN_EXTRANEOUS_DATA && marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)
    errors->verdict.intervalEndedEarly = true;
}

[[noreturn]] void jumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<VerdictErrors*>(info->err)->jump, 1);
}

// Nothing here needs destroying between setjmp and a longjmp back to it:
// the row buffer, wider than any picture of these tests, is made before.
LibjpegVerdict libjpegVerdict(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  VerdictErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jumpOnError;
  errors.manager.emit_message = noteWarning;
  std::vector<uint8_t> row(4096 * 4);
  jpeg_create_decompress(&info);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    errors.verdict.damaged = true;
    return errors.verdict;
  }
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  if (size_t{info.output_width} * size_t(info.output_components) > row.size())
    std::longjmp(errors.jump, 1);
  JSAMPROW rows[1] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return errors.verdict;
}

Bytes withBitFlipped(Bytes bytes, size_t bit) {
  bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  return bytes;
}

Bytes withByteFlipped(Bytes bytes, size_t index) {
  bytes[index] ^= 0xff;
  return bytes;
}

Bytes firstBytes(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// A file and the channel count and pixels it decodes to.
struct Decoded {
  std::string what;
  Bytes file;
  int channels;
  Bytes pixels;
};

void expectDecodedAs(const std::vector<Decoded>& cases) {
  for (const Decoded& c : cases) {
    const fw::Image image = fw::decodeImage(c.file, c.what);
    EXPECT_EQ(image.channels, c.channels) << c.what;
    EXPECT_EQ(image.pixels, c.pixels) << c.what;
  }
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
  expectDecodedAs({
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
  });
}

TEST(ImageDecode, AFullTgaAtTheSideLimitDecodes) {
  Bytes tga = tgaHeader(2, 16384, 1, 24);
  tga.resize(tga.size() + 16384 * 3, 9);
  const fw::Image image = fw::decodeImage(tga, "edge");
  EXPECT_EQ(image.width, 16384);
  EXPECT_EQ(image.pixels.back(), 9);
}

// Each kind of TGA, raw and run-length coded, stored from each corner: the
// picture comes out the same way round, top row first, left to right.
TEST(ImageDecode, TgaTexelsFollowTheDescriptorsOrder) {
  const Bytes map = {0, 0, 255, 0, 255, 0, 255, 0, 0};  // red, green, blue (BGR)
  const Bytes mappedPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0};
  const TexelRows indices = {{{0}, {1}, {2}}, {{2}, {2}, {1}}};
  const TexelRows bgr = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{7, 8, 9}, {7, 8, 9}, {0, 0, 1}}};
  const Bytes rgb = {3, 2, 1, 6, 5, 4, 9, 8, 7, 9, 8, 7, 9, 8, 7, 1, 0, 0};
  const TexelRows grey = {{{10}, {20}, {30}}, {{30}, {30}, {40}}};
  const Bytes greyPixels = {10, 20, 30, 30, 30, 40};
  std::vector<Decoded> cases;
  for (const uint8_t order : {0x00, 0x10, 0x20, 0x30}) {  // right to left 0x10, top to bottom 0x20
    const std::string from = " stored with descriptor " + std::to_string(order);
    const auto file = [order](TgaParts parts) {
      parts.descriptor = order;
      return tgaFile(parts);
    };
    cases.push_back({"colour-mapped" + from, file({1, 8, 0, indices, 24, map}), 3, mappedPixels});
    cases.push_back(
        {"run-length colour-mapped" + from, file({9, 8, 0, indices, 24, map}), 3, mappedPixels});
    cases.push_back({"true-colour" + from, file({2, 24, 0, bgr}), 3, rgb});
    cases.push_back({"run-length true-colour" + from, file({10, 24, 0, bgr}), 3, rgb});
    cases.push_back({"grey" + from, file({3, 8, 0, grey}), 1, greyPixels});
    cases.push_back({"run-length grey" + from, file({11, 8, 0, grey}), 1, greyPixels});
  }
  expectDecodedAs(cases);
}

// 15- and 16-bit texels, direct or in a colour map: the attribute bit is
// alpha when the descriptor counts one alpha bit.
TEST(ImageDecode, SixteenBitTgaKeepsItsAlphaBit) {
  const TexelRows texels = {{argb1555(true, 31, 0, 0), argb1555(false, 0, 31, 16)}};
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 131, 0};
  const Bytes rgb = {255, 0, 0, 0, 255, 131};
  Bytes map = argb1555(true, 31, 0, 0);
  const Texel transparent = argb1555(false, 0, 31, 16);
  map.insert(map.end(), transparent.begin(), transparent.end());
  const TexelRows indices = {{{0}, {1}}};
  expectDecodedAs({
      {"16-bit, 1 alpha bit", tgaFile({2, 16, 1, texels}), 4, rgba},
      {"run-length 16-bit, 1 alpha bit", tgaFile({10, 16, 0x21, texels}), 4, rgba},
      {"16-bit, no alpha bits", tgaFile({2, 16, 0, texels}), 3, rgb},
      {"15-bit", tgaFile({2, 15, 0, texels}), 3, rgb},
      {"16-bit map, 1 alpha bit", tgaFile({1, 8, 1, indices, 16, map}), 4, rgba},
      {"run-length 16-bit map, 1 alpha bit", tgaFile({9, 8, 1, indices, 16, map}), 4, rgba},
      {"16-bit map, no alpha bits", tgaFile({1, 8, 0, indices, 16, map}), 3, rgb},
      {"15-bit map", tgaFile({1, 8, 0, indices, 15, map}), 3, rgb},
  });
}

// A 16-bit colour-map index, little-endian.
Texel index16(unsigned index) {
  return {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
}

// Texel indices count from the map's first entry index, and 16-bit indices
// are read whole: entry k of the map below is BGR (k's low byte, k's high
// byte, 9), so each texel shows the entry it took.
TEST(ImageDecode, TgaColourMapIndicesCountFromTheFirstEntry) {
  Bytes map;
  for (unsigned k = 0; k < 258; ++k)
    map.insert(map.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), 9});
  const Bytes fourEntries(map.begin(), map.begin() + 4 * 3);
  const TexelRows wide = {{index16(1), index16(256), index16(257), index16(257)}};
  const TexelRows fromTheFirst = {{index16(254), index16(257), index16(256), index16(256)}};
  const Bytes entries1And256And257 = {9, 0, 1, 9, 1, 0, 9, 1, 1, 9, 1, 1};
  const Bytes entries0And3And2 = {9, 0, 0, 9, 0, 3, 9, 0, 2, 9, 0, 2};
  expectDecodedAs({
      {"8-bit indices from entry 5",
       tgaFile({1, 8, 0x20, {{{5}, {8}, {7}, {7}}}, 24, fourEntries, "", 5}), 3, entries0And3And2},
      {"16-bit indices", tgaFile({1, 16, 0x20, wide, 24, map}), 3, entries1And256And257},
      {"run-length 16-bit indices", tgaFile({9, 16, 0x20, wide, 24, map}), 3, entries1And256And257},
      {"16-bit indices from entry 254",
       tgaFile({1, 16, 0x20, fromTheFirst, 24, fourEntries, "", 254}), 3, entries0And3And2},
  });
}

// Run-length data that ends exactly after a whole packet, with the rest of
// the sound file behind it in memory: the next packet's count byte lies
// past the end of the data, so the file is truncated, not decoded on.
TEST(ImageDecode, RunLengthTgaEndingAfterAWholePacketIsTruncated) {
  const TexelRows fourTexels = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 2, 3}}};
  const Bytes tga = tgaFile({10, 24, 0x20, fourTexels});  // four packets of one texel
  const size_t afterTwoPackets = 18 + 2 * (1 + 3);        // the header, 2 count bytes and texels
  EXPECT_EQ(messageOf([&] { fw::decodeImage(tga.data(), afterTwoPackets, "cut"); }),
            "cannot decode 'cut': truncated image data");
  EXPECT_EQ(fw::decodeImage(tga, "whole").width, 4);
}

// A TGA's alpha is what its texels hold, whatever a TGA 2.0 extension area
// says of it (writers give real alpha the attributes type 0, "no alpha", or
// 2, "undefined"): alpha that is 0 in every texel, however it is stored,
// decodes as opaque, without the alpha channel; one texel above 0 keeps it.
TEST(ImageDecode, TgaAlphaIsWhatItsTexelsHold) {
  const TexelRows ramp = {{{1, 2, 3, 0}, {4, 5, 6, 85}}, {{7, 8, 9, 170}, {10, 11, 12, 255}}};
  const Bytes rampRgba = {3, 2, 1, 0, 6, 5, 4, 85, 9, 8, 7, 170, 12, 11, 10, 255};
  const TexelRows zeros = {{{1, 2, 3, 0}, {4, 5, 6, 0}}, {{7, 8, 9, 0}, {10, 11, 12, 0}}};
  const Bytes rgb = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
  // Alpha 1 in the picture's last texel alone (bottom right).
  TexelRows lastOne = zeros;
  lastOne[1][1][3] = 1;
  const Bytes lastOneRgba = {3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 1};
  // As utc16.tga: 16-bit, run-length coded, 1 attribute bit, every one 0.
  const TexelRows attributeZeros = {{argb1555(false, 31, 0, 0), argb1555(false, 0, 31, 16)},
                                    {argb1555(false, 31, 0, 0), argb1555(false, 31, 0, 0)}};
  const Bytes utc16 = tgaFile({10, 16, 0x21, attributeZeros});
  const Bytes utc16Rgb = {255, 0, 0, 0, 255, 131, 255, 0, 0, 255, 0, 0};
  const TexelRows indices = {{{0}, {1}}};
  const Bytes mapZeros = {1, 2, 3, 0, 4, 5, 6, 0};
  const Bytes mapAlpha = {1, 2, 3, 0, 4, 5, 6, 200};
  const Bytes mapUnusedAlpha = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 255};
  Bytes map16Zeros = argb1555(false, 31, 0, 0);
  const Texel green = argb1555(false, 0, 31, 16);
  map16Zeros.insert(map16Zeros.end(), green.begin(), green.end());
  std::vector<Decoded> cases = {
      {"ramp, no footer", tgaFile({2, 32, 8, ramp}), 4, rampRgba},
      // netpbm writes 32-bit texels with a descriptor that counts no alpha bits.
      {"run-length ramp, no alpha bits counted", tgaFile({10, 32, 0, ramp}), 4, rampRgba},
      {"all 0, no footer", tgaFile({2, 32, 8, zeros}), 3, rgb},
      {"run-length, all 0, no footer", tgaFile({10, 32, 0x28, zeros}), 3, rgb},
      {"one alpha 1, attributes type 2", withExtensionArea(tgaFile({2, 32, 8, lastOne}), 2), 4,
       lastOneRgba},
      {"one alpha 1, no footer", tgaFile({2, 32, 8, lastOne}), 4, lastOneRgba},
      {"16-bit, every attribute bit 0, no footer", utc16, 3, utc16Rgb},
      {"grey and alpha, all 0", tgaFile({3, 16, 8, {{{5, 0}, {6, 0}}}}), 1, {5, 6}},
      {"grey and alpha, one alpha 1", tgaFile({3, 16, 8, {{{5, 0}, {6, 1}}}}), 2, {5, 0, 6, 1}},
      {"map alpha all 0", tgaFile({1, 8, 8, indices, 32, mapZeros}), 3, {3, 2, 1, 6, 5, 4}},
      {"16-bit map, every attribute bit 0",
       tgaFile({1, 8, 1, indices, 16, map16Zeros}),
       3,
       {255, 0, 0, 0, 255, 131}},
      {"map alpha above 0 in an entry no texel takes",
       tgaFile({1, 8, 8, indices, 32, mapUnusedAlpha}),
       3,
       {3, 2, 1, 6, 5, 4}},
      // GIMP writes a map of 32-bit entries with a descriptor that counts no alpha bits.
      {"map alpha, no alpha bits counted",
       tgaFile({1, 8, 0, indices, 32, mapAlpha}),
       4,
       {3, 2, 1, 0, 6, 5, 4, 200}},
      {"map alpha, attributes type 0",
       withExtensionArea(tgaFile({1, 8, 8, indices, 32, mapAlpha}), 0),
       4,
       {3, 2, 1, 0, 6, 5, 4, 200}},
  };
  for (const uint8_t type : {0, 1, 2, 3, 4}) {
    const std::string area = ", attributes type " + std::to_string(type);
    cases.push_back(
        {"ramp" + area, withExtensionArea(tgaFile({2, 32, 8, ramp}), type), 4, rampRgba});
    cases.push_back({"all 0" + area, withExtensionArea(tgaFile({2, 32, 8, zeros}), type), 3, rgb});
    cases.push_back(
        {"16-bit, every attribute bit 0" + area, withExtensionArea(utc16, type), 3, utc16Rgb});
  }
  expectDecodedAs(cases);
}

// A colour map beside true-colour or grey texels is there for other
// programs: it is skipped, after the image identifier.
TEST(ImageDecode, TgaTexelsAfterAnUnusedColourMapDecode) {
  const TexelRows bgr = {{{1, 2, 3}, {1, 2, 3}}};
  const Bytes map = {9, 9, 9, 8, 8, 8, 7, 7, 7};
  const Bytes fourEntries(map.begin(), map.begin() + 8);
  expectDecodedAs({
      {"true-colour", tgaFile({2, 24, 0, bgr, 24, map}), 3, {3, 2, 1, 3, 2, 1}},
      {"run-length true-colour", tgaFile({10, 24, 0, bgr, 24, map, "id"}), 3, {3, 2, 1, 3, 2, 1}},
      {"grey", tgaFile({3, 8, 0, {{{5}, {6}}}, 16, fourEntries, "id"}), 1, {5, 6}},
  });
}

// Bytes in front of a marker that belong to no segment, as some encoders
// leave them: the picture is whole and decodes as without them, with or
// without restart markers in its scan.
TEST(ImageDecode, JpegWithStrayBytesBeforeAMarkerDecodes) {
  for (const unsigned restartMcus : {0u, 1u}) {
    const Bytes jpeg = encodedJpeg(16, 8, restartMcus);
    const fw::Image clean = fw::decodeImage(jpeg, "clean");
    for (const uint8_t marker : {0xc4, 0xda, 0xd9}) {
      const fw::Image image = fw::decodeImage(withStrayBytesBefore(jpeg, marker), "stray");
      EXPECT_EQ(image.width, 16) << int{marker};
      EXPECT_EQ(image.pixels, clean.pixels) << int{marker};
    }
  }
}

// Bytes left before an RST0-RST7 marker are entropy data of a restart
// interval that the decoder finished early: the interval was damaged and
// its texels are wrong, so the file is refused with libjpeg's reason, before
// each of the eight markers. (Sixteen bytes, more than the decoder reads
// ahead: libjpeg then names the marker they came before.) SOF15 and SOI,
// the markers on either side of RST0-RST7, with stray bytes in front among
// the header's segments, are refused for what they are, not for the bytes.
TEST(ImageDecode, JpegWhoseRestartIntervalEndsEarlyIsRefused) {
  const Bytes jpeg = encodedJpeg(64, 48, 1);  // 12 MCUs: RST0 to RST7, then RST0 to RST2
  struct Case {
    Bytes file;
    std::string reason;
  };
  std::vector<Case> cases = {
      {withStrayBytesBefore(encodedJpeg(64, 32, 1), 0xd0),
       "Corrupt JPEG data: 2 extraneous bytes before marker 0xd0"},
      {withStrayBytesBefore(jpeg, 0xc4, {0x12, 0x34, 0xff, 0xcf}),
       "Unsupported JPEG process: SOF type 0xcf"},
      {withStrayBytesBefore(jpeg, 0xc4, {0x12, 0x34, 0xff, 0xd8}),
       "Invalid JPEG file structure: two SOI markers"},
  };
  for (int k = 0; k <= 7; ++k)
    cases.push_back(
        {withStrayBytesBefore(jpeg, static_cast<uint8_t>(0xd0 + k), Bytes(16, 0x12)),
         "Corrupt JPEG data: 16 extraneous bytes before marker 0xd" + std::to_string(k)});
  for (const Case& c : cases)
    EXPECT_EQ(messageOf([&] { fw::decodeImage(c.file, "x"); }), "cannot decode 'x': " + c.reason);
}

// Single-bit flips (every third bit, so every bit of a byte in turn) in the
// scan of a JPEG with a restart marker after each MCU, up to its last
// interval (whose stray bytes would come before EOI, which is accepted):
// what libjpeg calls damaged is refused, the rest decodes. Many flips end
// an interval early.
TEST(ImageDecode, JpegWithAFlippedBitIsRefusedWhereLibjpegFindsItDamaged) {
  const Bytes jpeg = encodedJpeg(64, 32, 1);
  const ScanSpan span = scanSpan(jpeg);
  int damaged = 0;
  int endedEarly = 0;
  int decidedOtherwise = 0;
  std::string firstOtherwise;
  for (size_t bit = span.entropyStart * 8; bit < span.lastIntervalStart * 8; bit += 3) {
    const Bytes flipped = withBitFlipped(jpeg, bit);
    const LibjpegVerdict verdict = libjpegVerdict(flipped);
    damaged += verdict.damaged;
    endedEarly += verdict.intervalEndedEarly;
    const std::string message = messageOf([&] { fw::decodeImage(flipped, "x"); });
    if ((message != "(no error)") == verdict.damaged) continue;
    if (decidedOtherwise++ == 0) firstOtherwise = "bit " + std::to_string(bit) + ": " + message;
  }
  EXPECT_EQ(decidedOtherwise, 0) << "the first: " << firstOtherwise;
  EXPECT_GT(damaged, 0);
  EXPECT_GT(endedEarly, 0);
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
  const TexelRows fourTexels = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 2, 3}}};
  const Bytes runLengthTga = tgaFile({10, 24, 0x20, fourTexels});
  Bytes mapPastTheEnd = tgaFile({2, 24, 0x20, fourTexels, 24, {1, 2, 3}});
  mapPastTheEnd[6] = 0x10;  // 4097 entries
  const Bytes noEntries = tgaFile({1, 8, 0x20, {{{0}}}, 24, {}});
  const Bytes strayBytes = withStrayBytesBefore(jpeg, 0xc4);
  struct Case {
    const char* label;
    Bytes bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"huffman-1.jpg", readData(kHostile / "huffman-1.jpg"),
       "Quantization table 0x00 was not defined"},
      {"huffman-2.jpg", readData(kHostile / "huffman-2.jpg"), "Bogus Huffman table definition"},
      {"huffman-3.jpg", readData(kHostile / "huffman-3.jpg"), "Huffman table 0x00 was not defined"},
      {"header-only-64x64.tga", readData(kHostile / "header-only-64x64.tga"),
       "truncated image data"},
      {"header-only 8192x8192 TGA", tgaHeader(2, 8192, 8192, 24), "truncated image data"},
      {"run-length TGA cut short", firstBytes(runLengthTga, runLengthTga.size() - 2),
       "truncated image data"},
      {"TGA with a colour map past its end", mapPastTheEnd, "truncated image data"},
      {"colour-mapped TGA without entries", noEntries, "bad palette"},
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
      {"truncated JPEG with stray bytes", firstBytes(strayBytes, strayBytes.size() / 2),
       "Premature end of JPEG file"},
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
