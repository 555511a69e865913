/*
 * Models how the engine sizes textures, so that an edit can be previewed the way the game would
 * show it. sideSizeClass buckets the larger side, and needsEngineResample picks out PNG and TGA
 * names of class 256. engineResample box-filters an image into a power-of-two square.
 * engineViewOfEdit chains these for an edited image, and engineSizeNote produces the user text
 * when the edit's class differs from the game file's.
 */
#include "game/engine_texture.h"

#include <algorithm>
#include <cstdint>

#include "game/game_data.h"

namespace fy {

namespace {

// The source rows (or columns) [begin, end) that output index i of d covers.
void boxRange(uint64_t i, uint64_t d, uint64_t n, uint64_t& begin, uint64_t& end) {
  // Integer box edges. For n = 100 and d = 64, i = 0 covers [0, 1) and i = 1 covers [1, 3). When
  // upsampling a box would be empty, so end is pushed to begin + 1. For example, n = 50 with i = 0
  // gives [0, 1).
  begin = i * n / d;
  end = (i + 1) * n / d;
  if (end <= begin) end = begin + 1;
  end = std::min(end, n);
}

}  // namespace

int sideSizeClass(int largerSide) {
  if (largerSide <= 44) return 32;
  if (largerSide <= 127) return 64;
  return 256;
}

bool needsEngineResample(const GameTexture& texture) {
  const std::string_view name = texture.displayName;
  return name.size() > 4 && (endsWith(name, ".PNG") || endsWith(name, ".TGA")) &&
         texture.sizeClass == 256;
}

fw::Image engineResample(const fw::Image& image, bool alphaWeighted) {
  const fw::Image src = fw::toRgba(image);
  const uint64_t w = static_cast<uint64_t>(src.width);
  const uint64_t h = static_cast<uint64_t>(src.height);
  const uint64_t m = std::max(w, h);
  uint64_t d = 64;
  while (d * 181 / 128 < m && d < 2048) d *= 2;

  fw::Image out(static_cast<int32_t>(d), static_cast<int32_t>(d), 4);
  for (uint64_t y = 0; y < d; ++y) {
    uint64_t y0, y1;
    boxRange(y, d, h, y0, y1);
    for (uint64_t x = 0; x < d; ++x) {
      uint64_t x0, x1;
      boxRange(x, d, w, x0, x1);
      uint32_t sum[4] = {0, 0, 0, 0};
      uint32_t weighted[3] = {0, 0, 0};
      uint32_t count = 0;
      for (uint64_t sy = y0; sy < y1; ++sy) {
        const uint8_t* row = src.pixels.data() + (sy * w) * 4;
        for (uint64_t sx = x0; sx < x1; ++sx) {
          const uint8_t* p = row + sx * 4;
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
          // Each colour is also summed weighted by its alpha, so that colour under transparent
          // pixels does not bleed into the average.
          for (int c = 0; c < 3; ++c) weighted[c] += static_cast<uint32_t>(p[c]) * p[3];
          ++count;
        }
      }
      uint8_t* o = out.pixels.data() + (y * d + x) * 4;
      // count is 0 only for a source with a zero side. In alpha-weighted mode a fully transparent
      // box has no colour to average and stays zero.
      if (count == 0 || (alphaWeighted && sum[3] == 0)) continue;  // stays 0, 0, 0, 0
      for (int c = 0; c < 3; ++c)
        o[c] = static_cast<uint8_t>(alphaWeighted ? weighted[c] / sum[3] : sum[c] / count);
      o[3] = static_cast<uint8_t>(sum[3] / count);
    }
  }
  return out;
}

PreviewTexture engineViewOfEdit(const fw::Image& edited, bool isRaw) {
  GameTexture asLoaded;
  // The extension in the display name decides needsEngineResample, so a RAW edit is never
  // resampled.
  asLoaded.displayName = isRaw ? "ART\\EDIT.RAW" : "ART\\EDIT.PNG";
  asLoaded.image = fw::toRgba(edited);
  // For a RAW edit its width is taken as the class directly. Other edits are bucketed from their
  // larger side.
  asLoaded.sizeClass = isRaw ? edited.width : sideSizeClass(std::max(edited.width, edited.height));
  PreviewTexture view;
  view.colour =
      needsEngineResample(asLoaded) ? engineResample(asLoaded.image, true) : asLoaded.image;
  view.sizeClass = asLoaded.sizeClass;
  view.rawArt = isRaw;
  return view;
}

std::string engineSizeNote(std::string_view name, int gameSizeClass, int width, int height) {
  // For example, a game class of 256 with a 100x100 edit buckets to 64, so the note is produced. A
  // matching class gives an empty note.
  if (name.empty() || gameSizeClass <= 0 || gameSizeClass == sideSizeClass(std::max(width, height)))
    return {};
  const size_t dot = name.rfind('.');
  // The extension is empty when the name has no dot.
  const std::string ext =
      dot == std::string_view::npos ? std::string() : toUpper(name.substr(dot + 1));
  const std::string size = width == height ? std::to_string(width) + "\xC2\xB2"
                                           : std::to_string(width) + "x" + std::to_string(height);
  return "game file is " + std::to_string(gameSizeClass) + "\xC2\xB2 " + ext +
         "; previewing your " + size + " image as the engine would load it";
}

}  // namespace fy
