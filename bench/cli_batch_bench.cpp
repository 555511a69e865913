// Batch export benchmark: folders of 50 textures at 256 x 256 and of 5 at
// 2048 x 2048, exported as the game's "_N" and "_AO" maps.
//
// For each folder it prints
// - the program itself (BrindlemoorCLI as a child process): wall time per
//   file, with context creation and start-up, and its peak memory (resident
//   set, GL driver included);
// - the same batch in this process, per file, split into decoding,
//   generation and writing (planning and encoding), with the count of GL
//   contexts and pipelines made;
// - the floor: only decoding the sources and encoding the same output files
//   with the same codecs;
// and the ratios of our per-file times to that floor.
//
// Run under a display (xvfb-run -a when there is none).
// Usage: cli_batch_bench [small-count [large-count]]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/offscreen_context.h"
#include "core/image_files.h"
#include "core/pipeline.h"
#include "game/export_plan.h"
#include "game/export_writer.h"
#include "game/source_image.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A texture with large shapes and fine grain, so it compresses like a
// painted one rather than like noise or a flat colour.
fw::Image makeTexture(int32_t side, uint32_t seed) {
  fw::Image image(side, side, 3);
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>((state >> 24) & 31);
      const int panel = ((x / (side / 8)) + (y / (side / 8))) % 2 ? 60 : 0;
      for (int32_t c = 0; c < 3; ++c)
        image.at(x, y, c) =
            static_cast<uint8_t>(90 + panel + grain + c * 20 + ((x * (c + 1) + y) % 64) / 4);
    }
  return image;
}

struct ProgramRun {
  double seconds = 0;
  double peakMiB = 0;
  int exitCode = -1;
};

ProgramRun runProgram(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {BRINDLEMOOR_CLI_PROGRAM};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // the child must not repeat what is buffered
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProgramRun run;
  run.seconds = secondsSince(start);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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

// Decoding the sources and encoding the files the batch wrote, nothing else.
double runFloor(const std::vector<fs::path>& sources, const fs::path& out, const fs::path& floor) {
  double seconds = 0;
  for (const fs::path& source : sources) {
    const std::string stem = toLowerAscii(fileStem(fw::toUtf8(source.filename())));
    const fw::Image normal = fw::loadImage(out / (stem + "_N.png"));
    const fw::Image ao = fw::loadImage(out / (stem + "_AO.png"));
    const Clock::time_point start = Clock::now();
    std::vector<std::string> warnings;
    const fw::Image image = fy::loadSourceImage(source, fs::path(), warnings);
    fw::savePng(floor / (stem + "_N.png"), normal);
    fw::savePng(floor / (stem + "_AO.png"), ao);
    seconds += secondsSince(start);
  }
  return seconds;
}

void benchFolder(const fs::path& root, int count, int32_t side) {
  const fs::path src = root / ("src" + std::to_string(side));
  const fs::path out = root / ("out" + std::to_string(side));
  const fs::path staged = root / ("staged" + std::to_string(side));
  const fs::path floor = root / ("floor" + std::to_string(side));
  for (const fs::path& dir : {src, out, staged, floor}) fs::create_directories(dir);
  for (int i = 0; i < count; ++i)
    fw::savePng(src / ("tex" + std::to_string(i) + ".png"), makeTexture(side, i));
  fwrun::Options options;
  options.inputs = {src};
  const std::vector<fs::path> sources = fwrun::collectInputs(options);

  const ProgramRun program =
      runProgram({"--in", src.string(), "--out", out.string(), "--maps", "normal,ao"});
  const Stages stages = runStaged(sources, staged);
  const double floorSeconds = runFloor(sources, out, floor);

  const double n = count;
  const double texels = static_cast<double>(side) * side;
  const double memoryTarget = 64.0 + 128.0 * texels / (1024.0 * 1024.0);
  std::printf("%d textures at %dx%d (maps _N and _AO)\n", count, side, side);
  std::printf(
      "  program:    %8.1f ms per file (exit %d), peak memory %.1f MiB (target < %.0f MiB)\n",
      program.seconds * 1000 / n, program.exitCode, program.peakMiB, memoryTarget);
  std::printf(
      "  in process: %8.1f ms per file = decode %.1f + generate %.1f + write %.1f "
      "(contexts %d, pipelines %d)\n",
      stages.total() * 1000 / n, stages.decode * 1000 / n, stages.generate * 1000 / n,
      stages.write * 1000 / n, stages.contexts, stages.pipelines);
  std::printf("  floor:      %8.1f ms per file (decode the source, encode the same files)\n",
              floorSeconds * 1000 / n);
  std::printf("  ratio to the floor: in process %.2f, program %.2f (target <= 1.3 at 2048x2048)\n",
              stages.total() / floorSeconds, program.seconds / floorSeconds);
}

// The program on one 16 x 16 texture: start-up, GL context and driver.
void printFixedCost(const fs::path& root) {
  const fs::path src = root / "tiny";
  fs::create_directories(src);
  fw::savePng(src / "tiny.png", makeTexture(16, 1));
  const ProgramRun run = runProgram(
      {"--in", src.string(), "--out", (root / "tiny-out").string(), "--maps", "normal,ao"});
  std::printf("fixed cost (one 16x16 texture): %.1f ms, peak memory %.1f MiB (exit %d)\n",
              run.seconds * 1000, run.peakMiB, run.exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 50;
  const int large = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path root =
      fs::temp_directory_path() / ("brindlemoor-cli-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  try {
    printFixedCost(root);
    if (small > 0) benchFolder(root, small, 256);
    if (large > 0) benchFolder(root, large, 2048);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cli_batch_bench: %s\n", e.what());
    fs::remove_all(root);
    return 1;
  }
  fs::remove_all(root);
  return 0;
}
