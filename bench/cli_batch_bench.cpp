// Batch export benchmark: folders of textures at 256 x 256 and at
// 2048 x 2048, and a long batch of mixed sizes, exported as the game's "_N"
// and "_AO" maps.
//
// For each folder of one size it prints
// - the program itself (BrindlemoorCLI as a child process): wall time per
//   file, with context creation and start-up, and its peak memory (resident
//   set, GL driver included);
// - the same steps in this process, one after another on one thread, per
//   file, split into decoding, generation and writing (planning and
//   encoding), with the count of GL contexts and pipelines made;
// - the floor: decoding the sources and encoding the same output files with
//   the codecs in use, on one thread; and the same floor with
//   stb_image_write's own deflate;
// and for the mixed batch (256, 512 and 1024 in turn) the program's time
// per file and peak memory after 30 and after 300 files.
//
// Run under a display (xvfb-run -a when there is none). BRINDLEMOOR_CLI in
// the environment names another build of the program to measure.
// Usage: cli_batch_bench [small-count [large-count [mixed-count]]]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/program_runs.h"
#include "bench/stb_builtin_png.h"
#include "cli/inputs.h"
#include "cli/offscreen_context.h"
#include "core/image_files.h"
#include "core/pipeline.h"
#include "game/export_plan.h"
#include "game/export_writer.h"
#include "game/source_image.h"

namespace {

namespace fs = std::filesystem;
using fwbench::Clock;

using fwbench::makeTexture;
using fwbench::ProgramRun;
using fwbench::secondsSince;

ProgramRun runProgram(const std::vector<std::string>& args) {
  return fwbench::runProgram(fwbench::programUnderTest(), args);
}

struct Stages {
  double decode = 0, generate = 0, write = 0;
  int contexts = 0, pipelines = 0;
  double total() const { return decode + generate + write; }
};

ExportRequest requestFor(const fs::path& source, const fw::Image& image, const fs::path& out) {
  ExportRequest request;
  request.stem = fw::toUtf8(source.filename());
  request.width = image.width;
  request.height = image.height;
  request.ao = true;
  request.folder = out;
  return request;
}

// The batch's own steps, timed one by one, over one context and pipeline.
Stages runStaged(const std::vector<fs::path>& sources, const fs::path& out) {
  Stages stages;
  std::unique_ptr<fw::GLContext> holder;
  fwrun::contextFactory(holder);
  ++stages.contexts;
  fw::Pipeline pipeline(*holder);
  ++stages.pipelines;
  const fy::GameData noGame;
  for (const fs::path& source : sources) {
    Clock::time_point start = Clock::now();
    std::vector<std::string> warnings;
    fw::Image image = fy::loadSourceImage(source, fs::path(), warnings);
    stages.decode += secondsSince(start);

    start = Clock::now();
    const ExportRequest request = requestFor(source, image, out);
    pipeline.setSource(std::move(image));
    pipeline.setParams(fw::PipelineParams());
    pipeline.setWanted({fw::PipelineNode::Normal, fw::PipelineNode::Ao});
    pipeline.run();
    stages.generate += secondsSince(start);

    start = Clock::now();
    ExportMaps maps;
    maps.normal = &pipeline.output(fw::PipelineNode::Normal);
    maps.ao = &pipeline.output(fw::PipelineNode::Ao);
    const ExportPlan plan = planExport(request, &noGame);
    for (const ExportResult& r : writeExport(plan, maps, true))
      if (r.status != ExportStatus::Written)
        std::fprintf(stderr, "not written: %s %s\n", r.path.c_str(), r.message.c_str());
    stages.write += secondsSince(start);
  }
  return stages;
}

struct Floor {
  double seconds = 0;
  double megabytes = 0;  // of the written files
};

// Decoding the sources and encoding the files the batch wrote, nothing else,
// with the program's PNG codec or with stb_image_write's own deflate.
Floor runFloor(const std::vector<fs::path>& sources, const fs::path& out, const fs::path& floor,
               bool stbDeflate) {
  Floor result;
  for (const fs::path& source : sources) {
    const std::string stem = toLowerAscii(fileStem(fw::toUtf8(source.filename())));
    for (const char* suffix : {"_N.png", "_AO.png"}) {
      const fw::Image map = fw::loadImage(out / (stem + suffix));
      const Clock::time_point start = Clock::now();
      if (suffix[1] == 'N') {
        std::vector<std::string> warnings;
        const fw::Image image = fy::loadSourceImage(source, fs::path(), warnings);
      }
      const fs::path target = floor / (stem + suffix);
      if (stbDeflate)
        fw::writeFileBytes(target, encodePngWithStbDeflate(map));
      else
        fw::savePng(target, map);
      result.seconds += secondsSince(start);
      result.megabytes += static_cast<double>(fs::file_size(target)) / 1e6;
    }
  }
  return result;
}

ProgramRun exportFolder(const fs::path& src, const fs::path& out) {
  return runProgram({"--in", src.string(), "--out", out.string(), "--maps", "normal,ao"});
}

void benchFolder(const fs::path& root, int count, int32_t side, double fixedSeconds) {
  const std::string tag = std::to_string(side);
  const fs::path src = fwbench::makeTextureFolder(root, "src" + tag, count, {side});
  const fs::path out = root / ("out" + tag);
  const fs::path staged = root / ("staged" + tag);
  const fs::path floor = root / ("floor" + tag);
  for (const fs::path& dir : {out, staged, floor}) fs::create_directories(dir);
  fwrun::Options options;
  options.inputs = {src};
  const std::vector<fs::path> sources = fwrun::collectInputs(options);

  const ProgramRun program = exportFolder(src, out);
  const Stages stages = runStaged(sources, staged);
  const Floor ours = runFloor(sources, out, floor, false);
  const Floor stb = runFloor(sources, out, floor, true);

  const double n = count;
  std::printf("%d textures at %dx%d (maps _N and _AO)\n", count, side, side);
  std::printf(
      "  program:    %8.1f ms per file (exit %d), %.1f ms per file after the fixed cost, "
      "peak memory %.1f MiB\n",
      program.seconds * 1000 / n, program.exitCode, (program.seconds - fixedSeconds) * 1000 / n,
      program.peakMiB);
  std::printf(
      "  one thread: %8.1f ms per file = decode %.1f + generate %.1f + write %.1f "
      "(contexts %d, pipelines %d)\n",
      stages.total() * 1000 / n, stages.decode * 1000 / n, stages.generate * 1000 / n,
      stages.write * 1000 / n, stages.contexts, stages.pipelines);
  std::printf("  floor:      %8.1f ms per file, %.2f MB written per file (libdeflate)\n",
              ours.seconds * 1000 / n, ours.megabytes / n);
  std::printf("  stb floor:  %8.1f ms per file, %.2f MB written per file (stb's own deflate)\n",
              stb.seconds * 1000 / n, stb.megabytes / n);
  std::printf("  program / floor %.2f, program / stb floor %.2f\n", program.seconds / ours.seconds,
              program.seconds / stb.seconds);
}

// 256, 512 and 1024 in turn: the peak memory of the program after the first
// 30 files and after all of them.
void benchMixed(const fs::path& root, int count) {
  const int head = std::min(count, 30);
  const fs::path all = fwbench::makeTextureFolder(root, "mixed", count, {256, 512, 1024});
  const fs::path first = root / "mixed-head";
  fs::create_directories(first);
  for (int i = 0; i < head; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "tex%04d.png", i);
    fs::copy_file(all / file, first / file);
  }
  const ProgramRun few = exportFolder(first, root / "mixed-head-out");
  const ProgramRun many = exportFolder(all, root / "mixed-out");
  std::printf("mixed sizes 256/512/1024 (maps _N and _AO)\n");
  std::printf("  %4d files: %8.1f ms per file (exit %d), peak memory %.1f MiB\n", head,
              few.seconds * 1000 / head, few.exitCode, few.peakMiB);
  std::printf("  %4d files: %8.1f ms per file (exit %d), peak memory %.1f MiB (%.2fx)\n", count,
              many.seconds * 1000 / count, many.exitCode, many.peakMiB, many.peakMiB / few.peakMiB);
}

// The program on one 16 x 16 texture: start-up, GL context and driver.
double printFixedCost(const fs::path& root) {
  const fs::path src = root / "tiny";
  fs::create_directories(src);
  fw::savePng(src / "tiny.png", makeTexture(16, 1));
  const ProgramRun run = runProgram(
      {"--in", src.string(), "--out", (root / "tiny-out").string(), "--maps", "normal,ao"});
  std::printf("fixed cost (one 16x16 texture): %.1f ms, peak memory %.1f MiB (exit %d)\n",
              run.seconds * 1000, run.peakMiB, run.exitCode);
  return run.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 50;
  const int large = argc > 2 ? std::atoi(argv[2]) : 8;
  const int mixed = argc > 3 ? std::atoi(argv[3]) : 300;
  const fs::path root =
      fs::temp_directory_path() / ("brindlemoor-cli-bench-" + std::to_string(::getpid()));
  return fwbench::runInScratchFolder("cli_batch_bench", root, [&] {
    const double fixedSeconds = printFixedCost(root);
    if (small > 0) benchFolder(root, small, 256, fixedSeconds);
    if (large > 0) benchFolder(root, large, 2048, fixedSeconds);
    if (mixed > 0) benchMixed(root, mixed);
  });
}
