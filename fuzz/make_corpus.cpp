// Writes the tiny seed files of every fuzz target into <folder>/<target>/:
// images of each decoded format and flavour, and small valid inputs of the
// text parsers. Run by make-corpus.sh; the output is kept in the repository.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
// After cstdio: jpeglib.h uses FILE and size_t without declaring them.
#include <jpeglib.h>

#include "core/image_files.h"
#include "core/preset.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

void writeBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& file, const std::string& text) {
  writeBytes(file, Bytes(text.begin(), text.end()));
}

fw::Image pattern(int width, int height, int channels) {
  fw::Image image(width, height, channels);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return image;
}

struct JpegFlavour {
  const char* name;
  int components;  // 1 grey, 3 RGB, 4 CMYK
  bool progressive;
  bool arithmetic;
  bool subsampled;
};

Bytes encodeJpeg(const JpegFlavour& flavour, int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = flavour.components;
  info.in_color_space = flavour.components == 1   ? JCS_GRAYSCALE
                        : flavour.components == 4 ? JCS_CMYK
                                                  : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 50, TRUE);
  if (flavour.progressive) jpeg_simple_progression(&info);
  info.arith_code = flavour.arithmetic ? TRUE : FALSE;
  if (flavour.components == 3 && !flavour.subsampled)
    for (int c = 0; c < 3; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  const fw::Image image = pattern(width, height, flavour.components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) +
                   info.next_scanline * static_cast<size_t>(width * flavour.components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(buffer, buffer + length);
  std::free(buffer);
  return bytes;
}

Bytes tgaHeader(uint8_t type, int width, int height, uint8_t bits) {
  Bytes h(18, 0);
  h[2] = type;
  h[12] = static_cast<uint8_t>(width);
  h[13] = static_cast<uint8_t>(width >> 8);
  h[14] = static_cast<uint8_t>(height);
  h[15] = static_cast<uint8_t>(height >> 8);
  h[16] = bits;
  return h;
}

// The TGA with a TGA 2.0 extension area of the given attributes type and
// the footer that points at it.
Bytes withExtensionArea(Bytes tga, uint8_t attributesType) {
  const auto offset = static_cast<uint32_t>(tga.size());
  tga.resize(tga.size() + 495, 0);
  tga[offset] = 495 & 0xff;  // the area's size, little-endian
  tga[offset + 1] = 495 >> 8;
  tga[offset + 494] = attributesType;
  for (int shift = 0; shift < 64; shift += 8)  // its offset, then no developer area
    tga.push_back(shift < 32 ? static_cast<uint8_t>(offset >> shift) : 0);
  const char signature[] = "TRUEVISION-XFILE.";
  tga.insert(tga.end(), signature, signature + sizeof signature);
  return tga;
}

void writeImages(const fs::path& folder) {
  fs::create_directories(folder);
  for (int channels = 1; channels <= 4; ++channels) {
    const std::string n = std::to_string(channels);
    fw::savePng(folder / ("png-" + n + ".png"), pattern(5, 3, channels));
    fw::saveTga(folder / ("tga-" + n + ".tga"), pattern(5, 3, channels));
  }
  const JpegFlavour flavours[] = {
      {"baseline", 3, false, false, false},  {"subsampled", 3, false, false, true},
      {"grey", 1, false, false, false},      {"progressive", 3, true, false, true},
      {"arithmetic", 3, false, true, false}, {"progressive-arithmetic", 1, true, true, false},
      {"cmyk", 4, false, false, false}};
  for (const JpegFlavour& flavour : flavours)
    writeBytes(folder / (std::string("jpeg-") + flavour.name + ".jpg"), encodeJpeg(flavour, 17, 9));
  // Run-length TGA, 4x2 RGB: a run of 5 and a raw packet of 3.
  Bytes rle = tgaHeader(10, 4, 2, 24);
  for (uint8_t b : {0x84, 10, 20, 30, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}) rle.push_back(b);
  writeBytes(folder / "tga-rle.tga", rle);
  // Colour-mapped TGA, 2x2 with a 3-entry RGB map.
  Bytes mapped = tgaHeader(1, 2, 2, 8);
  mapped[1] = 1;
  mapped[5] = 3;
  mapped[7] = 24;
  for (uint8_t b : {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 2, 1}) mapped.push_back(b);
  writeBytes(folder / "tga-mapped.tga", mapped);
  // The run-length TGA stored right to left, top row first.
  Bytes mirrored = rle;
  mirrored[17] = 0x30;
  writeBytes(folder / "tga-rle-mirrored.tga", mirrored);
  // 16-bit TGA, 2x1, with one alpha bit: opaque red, transparent green.
  Bytes alpha = tgaHeader(2, 2, 1, 16);
  alpha[17] = 1;
  for (uint8_t b : {0x00, 0xfc, 0xe0, 0x03}) alpha.push_back(b);
  writeBytes(folder / "tga-16-alpha.tga", alpha);
  // The same with a TGA 2.0 extension area of attributes type 0 ("no
  // alpha", which writers give real alpha), and the footer that points at it.
  writeBytes(folder / "tga-16-extension-area.tga", withExtensionArea(alpha, 0));
  // 32-bit TGA, 2x1, whose alpha is 0 in every texel (decoded as opaque),
  // with an extension area of attributes type 2.
  Bytes alphaZero = tgaHeader(2, 2, 1, 32);
  alphaZero[17] = 8;
  for (uint8_t b : {10, 20, 30, 0, 40, 50, 60, 0}) alphaZero.push_back(b);
  writeBytes(folder / "tga-32-alpha-0.tga", withExtensionArea(alphaZero, 2));
  // True-colour TGA, 2x1, carrying a 2-entry 16-bit colour map it does not use.
  Bytes unusedMap = tgaHeader(2, 2, 1, 24);
  unusedMap[1] = 1;
  unusedMap[5] = 2;
  unusedMap[7] = 16;
  for (uint8_t b : {1, 2, 3, 4, 10, 20, 30, 40, 50, 60}) unusedMap.push_back(b);
  writeBytes(folder / "tga-unused-map.tga", unusedMap);
}

void writePresets(const fs::path& folder) {
  fs::create_directories(folder);
  writeText(folder / "defaults.json", fw::presetToJson(fw::Preset{}));
  writeText(folder / "partial.json", "{\"strength\": 3.5, \"blur\": -1, \"unknown\": [1, 2]}\n");
  writeText(folder / "huge-number.json", "{\"strength\": 1e400}\n");
}

void writeSettings(const fs::path& folder) {
  fs::create_directories(folder);
  writeText(folder / "full.json", R"({
  "export": {"ao": true, "extras": false, "extrasFolder": "x", "folderFree": "f",
             "folderHexrally": "h", "format": "tga", "hexrallyStyle": false,
             "normalFree": true, "aoFree": true, "specularFree": false, "displacementFree": true,
             "patterns": {"normal": "{stem}_n", "ao": "{stem}_a", "specular": "{stem}_s",
                          "displacement": "{stem}_d"}},
  "gameDir": "/games/hexrally", "hideAtlasWarning": true, "textureFolder": "/t",
  "textureSource": "work", "workFolder": "/w",
  "window": {"x": 10, "y": 20, "width": 800, "height": 600, "maximized": false}
}
)");
  writeText(folder / "empty.json", "{}\n");
}

std::string joinWithNul(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : std::string(1, '\0')) + parts[i];
  return out;
}

void writeCommandLines(const fs::path& folder) {
  fs::create_directories(folder);
  const std::vector<std::vector<std::string>> lines = {
      {"--in", "a.png", "--out", "out", "--dry-run"},
      {"b.tga", "--maps", "normal,ao,spec,disp", "--no-hexrally", "--extras", "x", "--format",
       "tga"},
      {"--preset", "p.json", "--strength", "2.5", "--blur", "3", "--overwrite", "--yes"},
      {"--name", "ao={stem}_occ", "--ao-dir", "aod", "-r", "--game", "g", "--help"}};
  for (size_t i = 0; i < lines.size(); ++i)
    writeText(folder / ("args-" + std::to_string(i)), joinWithNul(lines[i]));
}

void writeExportPlans(const fs::path& folder) {
  fs::create_directories(folder);
  // Flags, width, height and size limit (16 bits each, low byte first), the
  // baked-AO switch (and its size), then the stem and the four patterns,
  // NUL-separated.
  const std::string game =
      std::string("\x0f\x00\x01\x00\x01\x00\x08\x00", 8) + joinWithNul({"rock", "", "", "", ""});
  const std::string free = std::string("\x7e\x00\x02\x00\x01\x00\x08\x01\x00\x02\x00\x01", 12) +
                           joinWithNul({"rock.png", "{stem}_n", "a_{stem}", "s", "d"});
  writeText(folder / "game-style", game);
  writeText(folder / "free-style", free);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_corpus_maker <folder>\n";
    return 2;
  }
  const fs::path root = argv[1];
  writeImages(root / "image_decode");
  writeImages(root / "game_textures");
  writePresets(root / "preset");
  writeSettings(root / "settings");
  writeCommandLines(root / "command_line");
  writeExportPlans(root / "export_plan");
  return 0;
}
