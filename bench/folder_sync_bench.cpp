// Folder sync benchmark: what flushing the output folder after the maps are
// put in place costs a batch of small maps, on a disk where each flush
// waits for the journal (a loop-mounted ext4).
//
// It makes `inputs` textures at 512 x 512 outside the folder measured and
// exports their game-style "_N" and "_AO" maps (--maps normal,ao) into a
// fresh folder inside it, `rounds` times, by the program as built and by
// the same program with its folder flushes skipped (the no_folder_sync
// library preloaded), taking turns run by run (A B A B). The maps are
// removed and the disk synced after every run. It prints each run, the
// median time of each, the median of each round's ratio, and the median
// peak resident memory.
//
// Run under a display (xvfb-run -a when there is none), on a folder of the
// disk to measure, for instance a loop-mounted ext4 (as root):
//   truncate -s 2G ext4.img && mkfs.ext4 -q ext4.img && mkdir -p mnt &&
//   mount -o loop ext4.img mnt
// BRINDLEMOOR_CLI names the program measured (default: the one built here);
// BRINDLEMOOR_CLI_OLD names a second build measured the same way.
// Usage: folder_sync_bench FOLDER [rounds [inputs]]   (5, 200)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;

struct Variant {
  std::string label;
  std::string program;
  bool flushesFolders;
};

fwbench::ProgramRun timedBatch(const Variant& variant, const fs::path& src, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  ::sync();
  std::vector<std::string> args;
  if (!variant.flushesFolders) args.push_back("LD_PRELOAD=" BRINDLEMOOR_NO_FOLDER_SYNC);
  for (const std::string& arg : {variant.program, src.string(), std::string("--out"), out.string(),
                                 std::string("--maps"), std::string("normal,ao")})
    args.push_back(arg);
  const fwbench::ProgramRun run = fwbench::runProgram("/usr/bin/env", args);
  if (run.exitCode != 0)
    std::fprintf(stderr, "%s exited with %d\n", variant.label.c_str(), run.exitCode);
  return run;
}

void run(const fs::path& root, const fs::path& disk, int rounds, int inputs) {
  std::vector<Variant> variants;
  const char* old = std::getenv("BRINDLEMOOR_CLI_OLD");
  for (const auto& [label, program] : {std::pair<std::string, std::string>{"old", old ? old : ""},
                                       {"new", fwbench::programUnderTest()}}) {
    if (program.empty()) continue;
    variants.push_back({label, program, true});
    variants.push_back({label + " without folder flushes", program, false});
  }
  std::printf("load average before: %s\n", fwbench::loadAverage().c_str());
  const fs::path src = fwbench::makeTextureFolder(root, "src", inputs, {512});
  const fs::path out = disk / ("brindlemoor-folder-sync-" + std::to_string(::getpid()));

  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> peaks;
  for (int round = 0; round < rounds; ++round)
    for (const Variant& variant : variants) {
      const fwbench::ProgramRun run = timedBatch(variant, src, out);
      times[variant.label].push_back(run.seconds);
      peaks[variant.label].push_back(run.peakMiB);
      std::printf("  round %d %s: %.2f s, peak %.1f MiB\n", round + 1, variant.label.c_str(),
                  run.seconds, run.peakMiB);
    }
  fs::remove_all(out);

  std::printf("%d textures at 512x512, _N and _AO each, into %s, %d rounds\n", inputs, disk.c_str(),
              rounds);
  for (size_t i = 0; i + 1 < variants.size(); i += 2) {
    const std::vector<double>& flushed = times[variants[i].label];
    const std::vector<double>& skipped = times[variants[i + 1].label];
    std::vector<double> ratios;
    for (size_t r = 0; r < flushed.size(); ++r) ratios.push_back(flushed[r] / skipped[r]);
    std::printf(
        "  %s: median %.2f s, %.2f s without folder flushes; median ratio %.3fx; peak %.1f MiB\n",
        variants[i].label.c_str(), fwbench::median(flushed), fwbench::median(skipped),
        fwbench::median(ratios), fwbench::median(peaks[variants[i].label]));
  }
  std::printf("load average after: %s\n", fwbench::loadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: folder_sync_bench FOLDER [rounds [inputs]]\n");
    return 2;
  }
  const fs::path disk = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int inputs = argc > 3 ? std::atoi(argv[3]) : 200;
  const fs::path root =
      fs::temp_directory_path() / ("brindlemoor-folder-sync-bench-" + std::to_string(::getpid()));
  return fwbench::runInScratchFolder("folder_sync_bench", root,
                                     [&] { run(root, disk, rounds, inputs); });
}
