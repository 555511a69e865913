// Slow disk benchmark: a batch of small maps into a folder on a disk that
// serves one file call at a time, each of them slow, such as a FAT32 stick
// through fusefat, by an old and a new build in turn (A B A B). There the
// creates and renames that put the maps in place cannot overlap the
// workers' writes, so whatever waits for the end of the batch to be put in
// place adds to its time.
//
// It makes `inputs` textures of `side` x `side` outside the folder measured
// and exports their game-style "_N" and "_AO" maps (--maps normal,ao) into
// a fresh folder inside it, `pairs` times by each build. The maps are
// removed and the disk synced before every run. It prints each run, the
// median time of each build and the median and range of the pairs' ratios
// new / old, with the load average before and after.
//
// Run under a display (xvfb-run -a when there is none); it holds one
// connection to it throughout. A FAT32 image through fusefat (as root):
//   truncate -s 512M fat.img && mkfs.fat -F 32 fat.img && mkdir -p mnt &&
//   fusefat -o rw+ fat.img mnt
// BRINDLEMOOR_CLI_OLD names the old build (required); BRINDLEMOOR_CLI the
// new one (default: the one built here).
// Usage: slow_disk_bench FOLDER [pairs [inputs [side]]]   (5, 50, 512)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;

struct Build {
  std::string label;
  std::string program;
  std::vector<double> seconds;
};

double timedBatch(const Build& build, const fs::path& src, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  ::sync();
  const fwbench::ProgramRun run = fwbench::runProgram(
      build.program, {src.string(), "--out", out.string(), "--maps", "normal,ao"});
  if (run.exitCode != 0)
    std::fprintf(stderr, "%s exited with %d\n", build.label.c_str(), run.exitCode);
  return run.seconds;
}

void run(const fs::path& root, const fs::path& disk, int pairs, int inputs, int side) {
  const char* old = std::getenv("BRINDLEMOOR_CLI_OLD");
  if (old == nullptr || *old == '\0') throw std::runtime_error("BRINDLEMOOR_CLI_OLD is not set");
  std::vector<Build> builds = {{"old", old, {}}, {"new", fwbench::programUnderTest(), {}}};
  const fwbench::DisplayConnection display;
  std::printf("load average before: %s\n", fwbench::loadAverage().c_str());
  const fs::path src = fwbench::makeTextureFolder(root, "src", inputs, {side});
  const fs::path out = disk / ("brindlemoor-slow-disk-" + std::to_string(::getpid()));
  for (int pair = 0; pair < pairs; ++pair)
    for (Build& build : builds) {
      build.seconds.push_back(timedBatch(build, src, out));
      std::printf("  pair %d %s: %.2f s\n", pair + 1, build.label.c_str(), build.seconds.back());
    }
  fs::remove_all(out);

  std::vector<double> ratios;
  for (int pair = 0; pair < pairs; ++pair)
    ratios.push_back(builds[1].seconds[static_cast<size_t>(pair)] /
                     builds[0].seconds[static_cast<size_t>(pair)]);
  std::printf("%d textures at %dx%d, _N and _AO each, into %s, %d pairs\n", inputs, side, side,
              disk.c_str(), pairs);
  std::printf("  old: median %.2f s; new: median %.2f s\n", fwbench::median(builds[0].seconds),
              fwbench::median(builds[1].seconds));
  std::printf("  new / old: median of the pairs %.3fx (%.3f to %.3f)\n", fwbench::median(ratios),
              *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  std::printf("load average after: %s\n", fwbench::loadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: slow_disk_bench FOLDER [pairs [inputs [side]]]\n");
    return 2;
  }
  const fs::path disk = argv[1];
  const int pairs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const int inputs = argc > 3 ? std::atoi(argv[3]) : 50;
  const int side = argc > 4 ? std::atoi(argv[4]) : 512;
  const fs::path root =
      fs::temp_directory_path() / ("brindlemoor-slow-disk-bench-" + std::to_string(::getpid()));
  return fwbench::runInScratchFolder("slow_disk_bench", root,
                                     [&] { run(root, disk, pairs, inputs, side); });
}
