// JPEG through libjpeg-turbo. Every warning the library raises of corrupt
// or truncated data ends the decode as an error, and the library's errors
// come back through setjmp/longjmp, so no C++ frame is skipped: the
// functions that set a jump point hold nothing that needs destroying.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
// After cstdio and cstddef: jpeglib.h uses FILE and size_t without declaring them.
#include <jpeglib.h>
// After jpeglib.h: the warning codes.
#include <jerror.h>

#include "core/image_decoders.h"

namespace fw {

namespace {

// More scans than any encoder writes; each one walks the whole image, so a
// small file of many scans would otherwise take minutes.
constexpr int kMaxScans = 500;

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer to it is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Bytes between segments that belong to none (some encoders leave them
// before a marker) take nothing from the picture: the library skips them to
// the marker and goes on. It gives the same warning for bytes left in a scan
// before an RST0-RST7 marker, where a damaged restart interval ended early
// and decoded wrong; that one, like every other warning, is of damaged or
// missing data.
bool betweenSegments(const jpeg_error_mgr& errors) {
  if (errors.msg_code != JWRN_EXTRANEOUS_DATA) return false;
  const int marker = errors.msg_parm.i[1];  // the marker the bytes came before
  return marker < JPEG_RST0 || marker > JPEG_RST0 + 7;
}

void failOnWarning(j_common_ptr info, int level) {
  if (level < 0 && !betweenSegments(*info->err)) fail(info);
}

void limitScans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= kMaxScans) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
  std::longjmp(errors->jump, 1);
}

class JpegReader {
 public:
  JpegReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = fail;
    errors_.manager.emit_message = failOnWarning;
    progress_.progress_monitor = limitScans;
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  const jpeg_decompress_struct& info() const { return info_; }
  std::string message() const { return errors_.message; }

  bool readHeader() {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&info_);
    created_ = true;
    info_.progress = &progress_;
    jpeg_mem_src(&info_, data_, static_cast<unsigned long>(size_));
    jpeg_read_header(&info_, TRUE);
    return true;
  }

  bool start(J_COLOR_SPACE output) {
    if (setjmp(errors_.jump)) return false;
    info_.out_color_space = output;
    jpeg_start_decompress(&info_);
    return true;
  }

  bool readRow(uint8_t* row) {
    if (setjmp(errors_.jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&info_, rows, 1) == 1;
  }

  bool finish() {
    if (setjmp(errors_.jump)) return false;
    jpeg_finish_decompress(&info_);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  jpeg_decompress_struct info_{};
  JpegErrors errors_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
};

[[noreturn]] void failWith(const JpegReader& reader) {
  const std::string message = reader.message();
  throw std::runtime_error(message.empty() ? "corrupt JPEG data" : message);
}

// Huffman coding spends at least one bit on every 8x8 block of every
// component (its DC difference), so fewer bits than blocks cannot hold the
// declared image. Checked before the decoder allocates for that size.
bool tooShortForBlocks(const jpeg_decompress_struct& info, size_t size) {
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
  return blocks > uint64_t{size} * 8;
}

// Adobe's CMYK as libjpeg hands it over (inverted), to RGB in place: the
// first 3 of every 4 bytes become the colour.
void cmykToRgb(uint8_t* row, size_t texels) {
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t* cmyk = row + i * 4;
    const unsigned k = cmyk[3];
    uint8_t* rgb = row + i * 3;
    const uint8_t r = static_cast<uint8_t>((cmyk[0] * k + 127) / 255);
    const uint8_t g = static_cast<uint8_t>((cmyk[1] * k + 127) / 255);
    const uint8_t b = static_cast<uint8_t>((cmyk[2] * k + 127) / 255);
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  }
}

J_COLOR_SPACE outputSpace(J_COLOR_SPACE stored) {
  if (stored == JCS_GRAYSCALE) return JCS_GRAYSCALE;
  if (stored == JCS_CMYK || stored == JCS_YCCK) return JCS_CMYK;
  return JCS_RGB;
}

}  // namespace

Image decodeJpeg(const uint8_t* data, size_t size) {
  JpegReader reader(data, size);
  if (!reader.readHeader()) failWith(reader);
  const jpeg_decompress_struct& info = reader.info();
  checkDecodedSize(info.image_width, info.image_height);
  // Arithmetic-coded data that ends early decodes as zeros without a
  // warning, so a few bytes could claim any picture; such files are rare
  // and are refused, as before.
  if (info.arith_code) throw std::runtime_error("arithmetic-coded JPEG is not supported");
  if (tooShortForBlocks(info, size)) throw std::runtime_error("Premature end of JPEG file");
  const J_COLOR_SPACE output = outputSpace(info.jpeg_color_space);
  if (!reader.start(output)) failWith(reader);
  const int32_t width = static_cast<int32_t>(info.output_width);
  const int32_t height = static_cast<int32_t>(info.output_height);
  const int32_t channels = output == JCS_GRAYSCALE ? 1 : 3;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // Rows are appended as they are decoded: a truncated file costs only the
  // rows it holds.
  PixelBytes pixels;
  pixels.reserve(rowBytes * static_cast<size_t>(height));
  std::vector<uint8_t> cmykRow(output == JCS_CMYK ? static_cast<size_t>(width) * 4 : 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = cmykRow.empty() ? nullptr : cmykRow.data();
    if (row == nullptr) {
      pixels.resize(pixels.size() + rowBytes);
      row = pixels.data() + pixels.size() - rowBytes;
    }
    if (!reader.readRow(row)) failWith(reader);
    if (!cmykRow.empty()) {
      cmykToRgb(row, static_cast<size_t>(width));
      pixels.resize(pixels.size() + rowBytes);
      std::memcpy(pixels.data() + pixels.size() - rowBytes, row, rowBytes);
    }
  }
  if (!reader.finish()) failWith(reader);
  return imageFromPixels(width, height, channels, std::move(pixels));
}

}  // namespace fw
