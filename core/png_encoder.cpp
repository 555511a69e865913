// The PNG writer: rows filtered into one buffer, compressed by libdeflate
// into another, and the chunks framed around the compressed bytes where
// they lie. libdeflate at level 1 writes generated normal and AO maps about
// 4x faster than at level 6 for files 5-10 % larger, and faster and smaller
// than zlib's deflate at level 1 (bench/README.md); as it compresses only a
// whole buffer, the filtered rows are held whole until it is done.
#include "core/png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace fw {

namespace {

constexpr int kDeflateLevel = 1;
constexpr uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
// The colour type by channel count: grey, grey + alpha, RGB, RGBA.
constexpr uint8_t kColourType[] = {0, 0, 4, 2, 6};
constexpr size_t kHeaderDataBytes = 13;
// A chunk's length and type before its data, its checksum after it.
constexpr size_t kChunkFrameBytes = 12;

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: it is not safe to share, and making one
// allocates its hash tables.
libdeflate_compressor* threadCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  return compressor.get();
}

int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The filtered byte of x, with a the byte one pixel to the left, b the one
// above and c the one above a (0 beyond the image).
template <Filter filter>
uint8_t filtered(int x, int a, int b, int c) {
  switch (filter) {
    case kSub:
      return static_cast<uint8_t>(x - a);
    case kUp:
      return static_cast<uint8_t>(x - b);
    case kAverage:
      return static_cast<uint8_t>(x - ((a + b) >> 1));
    case kPaeth:
      return static_cast<uint8_t>(x - paethPredictor(a, b, c));
    default:
      return static_cast<uint8_t>(x);
  }
}

// A filtered byte's cost: its magnitude read as a signed byte.
uint32_t cost(int value) {
  return static_cast<uint32_t>(std::abs(static_cast<int8_t>(static_cast<uint8_t>(value))));
}

// The filter whose bytes cost least for the row, the first of equals.
// above is the row before (all zero for the first row), bpp the bytes per
// pixel. The sums fit 32 bits for rows of up to 2^25 bytes; beyond, a
// poorer choice only compresses less.
Filter cheapestFilter(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp) {
  uint32_t sums[kFilterCount] = {};
  const size_t lead = std::min(bpp, size);
  for (size_t i = 0; i < lead; ++i) {
    const int x = row[i], b = above[i];
    sums[kNone] += cost(x);
    sums[kSub] += cost(x);
    sums[kUp] += cost(x - b);
    sums[kAverage] += cost(x - (b >> 1));
    sums[kPaeth] += cost(x - b);
  }
  for (size_t i = lead; i < size; ++i) {
    const int x = row[i], a = row[i - bpp], b = above[i], c = above[i - bpp];
    sums[kNone] += cost(x);
    sums[kSub] += cost(x - a);
    sums[kUp] += cost(x - b);
    sums[kAverage] += cost(x - ((a + b) >> 1));
    sums[kPaeth] += cost(x - paethPredictor(a, b, c));
  }
  Filter best = kNone;
  for (int f = kSub; f < kFilterCount; ++f)
    if (sums[f] < sums[best]) best = static_cast<Filter>(f);
  return best;
}

template <Filter filter>
void applyFilter(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, uint8_t* out) {
  const size_t lead = std::min(bpp, size);
  for (size_t i = 0; i < lead; ++i) out[i] = filtered<filter>(row[i], 0, above[i], 0);
  for (size_t i = lead; i < size; ++i)
    out[i] = filtered<filter>(row[i], row[i - bpp], above[i], above[i - bpp]);
}

// The row's filter byte and filtered bytes into out.
void filterRow(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, uint8_t* out) {
  const Filter filter = cheapestFilter(row, above, size, bpp);
  *out++ = filter;
  switch (filter) {
    case kNone:
      return applyFilter<kNone>(row, above, size, bpp, out);
    case kSub:
      return applyFilter<kSub>(row, above, size, bpp, out);
    case kUp:
      return applyFilter<kUp>(row, above, size, bpp, out);
    case kAverage:
      return applyFilter<kAverage>(row, above, size, bpp, out);
    default:
      return applyFilter<kPaeth>(row, above, size, bpp, out);
  }
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t crcOf(uint32_t crc, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(libdeflate_crc32(crc, data, size));
}

// A chunk's length and type; returns the checksum of the type, which the
// chunk's data continue.
uint32_t startChunk(std::vector<uint8_t>& frame, const char type[4], size_t size) {
  putBigEndian(frame, static_cast<uint32_t>(size));
  const size_t at = frame.size();
  frame.insert(frame.end(), type, type + 4);
  return crcOf(0, frame.data() + at, 4);
}

void putHeaderChunk(std::vector<uint8_t>& frame, const Image& image) {
  uint32_t crc = startChunk(frame, "IHDR", kHeaderDataBytes);
  const size_t at = frame.size();
  putBigEndian(frame, static_cast<uint32_t>(image.width));
  putBigEndian(frame, static_cast<uint32_t>(image.height));
  // 8 bits per channel; deflate, adaptive filtering, no interlace.
  const uint8_t rest[] = {8, kColourType[image.channels], 0, 0, 0};
  frame.insert(frame.end(), rest, rest + sizeof rest);
  crc = crcOf(crc, frame.data() + at, kHeaderDataBytes);
  putBigEndian(frame, crc);
}

// Every row's filter byte and filtered bytes, in a buffer of size bytes;
// null when there is no room for it.
std::unique_ptr<uint8_t[]> filteredRows(const Image& image, size_t& size) {
  const size_t bpp = static_cast<size_t>(image.channels);
  const size_t rowBytes = static_cast<size_t>(image.width) * bpp;
  const size_t height = static_cast<size_t>(image.height);
  size = (rowBytes + 1) * height;
  // Filled row by row before it is read: not zeroed first.
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[size]);
  if (rows == nullptr) return rows;
  const std::vector<uint8_t> zeroRow(rowBytes, 0);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = image.pixels.data() + y * rowBytes;
    filterRow(row, y == 0 ? zeroRow.data() : row - rowBytes, rowBytes, bpp,
              rows.get() + y * (rowBytes + 1));
  }
  return rows;
}

}  // namespace

bool EncodedPng::encode(const Image& image, size_t maxChunkBytes) {
  compressed_.reset();
  frame_.clear();
  pieces_.clear();
  libdeflate_compressor* compressor = threadCompressor();
  size_t rowsSize = 0;
  const std::unique_ptr<uint8_t[]> rows = filteredRows(image, rowsSize);
  if (compressor == nullptr || rows == nullptr) return false;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, rowsSize);
  // Only the pages written to are ever touched.
  compressed_.reset(new (std::nothrow) uint8_t[bound]);
  if (compressed_ == nullptr) return false;
  const size_t size =
      libdeflate_zlib_compress(compressor, rows.get(), rowsSize, compressed_.get(), bound);
  if (size == 0) return false;
  frame(image, size, std::clamp<size_t>(maxChunkBytes, 1, kMaxPngChunkBytes));
  return true;
}

void EncodedPng::frame(const Image& image, size_t size, size_t chunkBytes) {
  const size_t chunks = (size + chunkBytes - 1) / chunkBytes;
  frame_.reserve(sizeof kSignature + kChunkFrameBytes + kHeaderDataBytes +
                 (chunks + 1) * kChunkFrameBytes);
  frame_.assign(kSignature, kSignature + sizeof kSignature);
  putHeaderChunk(frame_, image);
  // Where each stretch of the frame ends; a chunk's data go after each but
  // the last.
  std::vector<size_t> frameEnds;
  for (size_t at = 0; at < size; at += chunkBytes) {
    const size_t part = std::min(chunkBytes, size - at);
    const uint32_t crc = startChunk(frame_, "IDAT", part);
    frameEnds.push_back(frame_.size());
    putBigEndian(frame_, crcOf(crc, compressed_.get() + at, part));
  }
  putBigEndian(frame_, startChunk(frame_, "IEND", 0));
  frameEnds.push_back(frame_.size());
  size_t frameAt = 0;
  for (size_t i = 0; i < frameEnds.size(); ++i) {
    pieces_.push_back({frame_.data() + frameAt, frameEnds[i] - frameAt});
    frameAt = frameEnds[i];
    const size_t at = i * chunkBytes;
    if (at < size) pieces_.push_back({compressed_.get() + at, std::min(chunkBytes, size - at)});
  }
}

}  // namespace fw
