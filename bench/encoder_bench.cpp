// Image encoder benchmark: the program's PNG and TGA encoders
// (core/png_encoder.h, core/tga_encoder.h) against the ones it used before
// (stb_image_write, its PNG compressed by libdeflate at level 1, each file
// assembled in memory and copied into a vector), on the game-style "_N"
// (RGBA) and "_AO" (grey) maps that the pipeline generates from a texture.
//
// For each map it prints, over pairs run old then new (A B A B ...), the
// median time to encode a PNG in memory and to save one (encode, write,
// flush and put in place), to encode a TGA, and the median of the pairs'
// new / old ratios; the PNG file sizes and the growth of the resident set
// while one PNG save runs (sampled). It checks that both PNG files decode
// to the map's pixels and says whether the old and new files' bytes are
// equal. zlib's deflate at level 1 on the same filtered rows, in 64 KiB
// steps as a writer that streams its file would run it, is timed for
// comparison with libdeflate's.
//
// Run under a display (xvfb-run -a when there is none). The files go to
// /dev/shm where there is one, so that the disk's flush does not drown the
// encoders' time; BRINDLEMOOR_BENCH_DIR names another folder, and
// BRINDLEMOOR_BENCH_KEEP keeps the files.
// Usage: encoder_bench [side [pairs]]   (defaults 2048 and 5)

#include <libdeflate.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_runs.h"
#include "bench/stb_write_before.h"
#include "cli/offscreen_context.h"
#include "core/file_bytes.h"
#include "core/image_files.h"
#include "core/pipeline.h"
#include "core/png_encoder.h"
#include "core/tga_encoder.h"
#include "game/export_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The resident set in MiB, from /proc/self/statm.
double residentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// How far the resident set grows above where it stood while work runs, in
// MiB, sampled by another thread every 200 us. The free pages of the heap
// are handed back first and large blocks are mapped and unmapped (mallopt in
// main), so that every buffer the work fills shows.
double peakGrowthMiB(const std::function<void()>& work) {
  malloc_trim(0);
  const double before = residentMiB();
  std::atomic<bool> done{false};
  double peak = before;
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, residentMiB());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  work();
  done = true;
  sampler.join();
  return peak - before;
}

// The maps of a generated texture as the game's style exports them.
std::vector<std::pair<std::string, fw::Image>> makeMaps(int32_t side) {
  std::unique_ptr<fw::GLContext> holder;
  fwrun::contextFactory(holder);
  fw::Pipeline pipeline(*holder);
  pipeline.setSource(fwbench::makeTexture(side, 1));
  pipeline.setParams(fw::PipelineParams());
  pipeline.setWanted({fw::PipelineNode::Normal, fw::PipelineNode::Ao});
  pipeline.run();
  ExportMaps maps;
  maps.normal = &pipeline.output(fw::PipelineNode::Normal);
  maps.ao = &pipeline.output(fw::PipelineNode::Ao);
  return {{"_N", exportImage(kExportNormal, maps, true)},
          {"_AO", exportImage(kExportAo, maps, true)}};
}

// The compressed stream of a PNG file written with one IDAT chunk, inflated
// back into its filtered rows.
std::vector<uint8_t> filteredRows(const std::vector<uint8_t>& png, size_t size) {
  const size_t idat = 8 + 25;
  const size_t length = (size_t{png[idat]} << 24) | (size_t{png[idat + 1]} << 16) |
                        (size_t{png[idat + 2]} << 8) | png[idat + 3];
  std::vector<uint8_t> rows(size);
  uLongf got = size;
  uncompress(rows.data(), &got, png.data() + idat + 8, length);
  rows.resize(got);
  return rows;
}

// zlib's deflate at level 1 over the rows in 64 KiB steps into a 256 KiB
// buffer, as a streaming writer would: returns the compressed size.
size_t zlibStreamed(const std::vector<uint8_t>& rows) {
  z_stream stream{};
  deflateInit(&stream, 1);
  std::vector<uint8_t> out(256 * 1024);
  size_t total = 0;
  constexpr size_t kStep = 64 * 1024;
  for (size_t at = 0; at < rows.size(); at += kStep) {
    stream.next_in = const_cast<uint8_t*>(rows.data() + at);
    stream.avail_in = static_cast<uInt>(std::min(kStep, rows.size() - at));
    const int flush = at + kStep >= rows.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      total += out.size() - stream.avail_out;
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return total;
}

bool decodesTo(const fs::path& file, const fw::Image& map) {
  const fw::Image back = fw::loadImage(file);
  return back.width == map.width && back.height == map.height && back.channels == map.channels &&
         back.pixels == map.pixels;
}

struct Comparison {
  double oldMs, newMs, ratio;  // medians
};

// The pairs run old then new, one pair after another.
Comparison compare(int pairs, const std::function<void()>& oldWork,
                   const std::function<void()>& newWork) {
  oldWork();  // warm: this thread's compressor, the files' pages
  newWork();
  std::vector<double> olds, news, ratios;
  for (int i = 0; i < pairs; ++i) {
    olds.push_back(millisecondsOf(oldWork));
    news.push_back(millisecondsOf(newWork));
    ratios.push_back(news.back() / olds.back());
  }
  return {median(olds), median(news), median(ratios)};
}

void printComparison(const char* what, const Comparison& c) {
  std::printf("  %-11s old %7.1f  new %7.1f  new/old %.3f\n", what, c.oldMs, c.newMs, c.ratio);
}

// zlib's deflate and libdeflate's, each alone at level 1, on the filtered
// rows of a PNG file.
void printDeflateAlone(const std::vector<uint8_t>& png, const fw::Image& map) {
  const std::vector<uint8_t> rows =
      filteredRows(png, (static_cast<size_t>(map.width) * map.channels + 1) * map.height);
  size_t zlibBytes = 0;
  const double zlibMs = millisecondsOf([&] { zlibBytes = zlibStreamed(rows); });
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  std::vector<uint8_t> deflated(libdeflate_zlib_compress_bound(compressor, rows.size()));
  size_t libdeflateBytes = 0;
  const double libdeflateMs = millisecondsOf([&] {
    libdeflateBytes = libdeflate_zlib_compress(compressor, rows.data(), rows.size(),
                                               deflated.data(), deflated.size());
  });
  libdeflate_free_compressor(compressor);
  std::printf(
      "  deflate alone on the filtered rows: libdeflate %.1f ms, %zu bytes; zlib streamed %.1f "
      "ms, %zu bytes\n",
      libdeflateMs, libdeflateBytes, zlibMs, zlibBytes);
}

void benchMap(const std::string& name, const fw::Image& map, const fs::path& folder, int pairs) {
  const fs::path oldFile = folder / ("old" + name + ".png");
  const fs::path newFile = folder / ("new" + name + ".png");
  auto oldSave = [&] { fw::writeFileBytes(oldFile, encodePngWithStbLibdeflate(map)); };
  auto newSave = [&] { fw::savePng(newFile, map); };
  const Comparison encode = compare(
      pairs, [&] { encodePngWithStbLibdeflate(map); }, [&] { fw::EncodedPng().encode(map); });
  const Comparison save = compare(pairs, oldSave, newSave);
  const Comparison tga = compare(
      pairs, [&] { encodeTgaWithStb(map); }, [&] { fw::EncodedTga().encode(map); });
  const double peakOld = peakGrowthMiB(oldSave);
  const double peakNew = peakGrowthMiB(newSave);

  const std::vector<uint8_t> oldBytes = fw::readFileBytes(oldFile);
  const std::vector<uint8_t> newBytes = fw::readFileBytes(newFile);
  fw::saveTga(folder / "new.tga", map);
  const bool sameTga = fw::readFileBytes(folder / "new.tga") == encodeTgaWithStb(map);
  std::printf("%s: %dx%dx%d, %d pairs old/new, median ms\n", name.c_str(), map.width, map.height,
              map.channels, pairs);
  printComparison("PNG encode:", encode);
  printComparison("PNG save:", save);
  printComparison("TGA encode:", tga);
  std::printf("  PNG file: old %zu bytes, new %zu bytes (%s), both decode to the map: %s\n",
              oldBytes.size(), newBytes.size(), oldBytes == newBytes ? "the same bytes" : "differ",
              decodesTo(oldFile, map) && decodesTo(newFile, map) ? "yes" : "NO");
  std::printf("  TGA file: %s\n", sameTga ? "the same bytes" : "differ");
  std::printf("  resident set growth during a PNG save: old %.1f MiB, new %.1f MiB\n", peakOld,
              peakNew);
  printDeflateAlone(oldBytes, map);
}

fs::path benchFolder() {
  const char* chosen = std::getenv("BRINDLEMOOR_BENCH_DIR");
  const fs::path base = chosen != nullptr              ? fs::path(chosen)
                        : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path();
  return base / ("brindlemoor-encoder-bench-" + std::to_string(::getpid()));
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t side = argc > 1 ? std::atoi(argv[1]) : 2048;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  // Every large block its own mapping, handed back when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const fs::path folder = benchFolder();
  return fwbench::runInScratchFolder("encoder_bench", folder, [&] {
    for (const auto& [name, map] : makeMaps(side)) benchMap(name, map, folder, pairs);
  });
}
