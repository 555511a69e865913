/*
 * Helpers shared by the program benchmarks. They write synthetic textures as PNG folders, run a
 * child program and measure its wall time, peak resident memory and exit status through wait4, and
 * compute medians and the load average. They also hold one X display connection for a benchmark's
 * lifetime and run a body inside a scratch folder that is removed afterwards. A benchmark passes
 * its whole body to runInScratchFolder; that body makes a texture folder under the scratch root
 * and then calls runProgram once per timed run.
 */
#include "bench/program_runs.h"

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/image_files.h"

namespace fwbench {

namespace fs = std::filesystem;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  // The values arrive by copy, so sorting leaves the caller's vector as it was; four values 1 3 2
  // 4 sort to 1 2 3 4 and give (2 + 3) / 2 = 2.5.
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  // Only the first three fields are read; when the file cannot be read the strings stay empty and
  // the result is just the two spaces.
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

fw::Image makeTexture(int32_t side, uint32_t seed) {
  fw::Image image(side, side, 3);
  // Each seed starts its own generator state, so the textures of a folder differ.
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      // One linear congruential step per texel; bits 24 to 28 of the state give a grain of 0 to
      // 31.
      const int grain = static_cast<int>((state >> 24) & 31);
      // A checkerboard of panels side / 8 wide; at side 512 the panels are 64 texels, and every
      // other one is 60 brighter.
      const int panel = ((x / (side / 8)) + (y / (side / 8))) % 2 ? 60 : 0;
      for (int32_t c = 0; c < 3; ++c)
        image.at(x, y, c) =
            static_cast<uint8_t>(90 + panel + grain + c * 20 + ((x * (c + 1) + y) % 64) / 4);
    }
  return image;
}

fs::path makeTextureFolder(const fs::path& root, const std::string& name, int count,
                           const std::vector<int32_t>& sides) {
  const fs::path src = root / name;
  fs::create_directories(src);
  for (int i = 0; i < count; ++i) {
    char file[32];
    // Four zero-padded digits, so the names sort in creation order, as in tex0007.png.
    std::snprintf(file, sizeof file, "tex%04d.png", i);
    // Sides are taken in turn by index, so {256, 512} gives 256, 512, 256 and so on; the index is
    // also the seed.
    fw::savePng(src / file, makeTexture(sides[static_cast<size_t>(i) % sides.size()], i));
  }
  return src;
}

std::string programUnderTest() {
  const char* program = std::getenv("BRINDLEMOOR_CLI");
  return program != nullptr ? program : BRINDLEMOOR_CLI_PROGRAM;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
  // argv[0] is the program itself; execv does not search PATH, so callers pass a path, such as
  // /usr/bin/env.
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into storage, which must stay unchanged until execv.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // the child must not repeat what is buffered
  // The clock starts before fork, so the time includes starting the child.
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child's standard output is discarded, so its error messages still show; _exit skips
    // the parent's exit handlers and its copied stdio buffers.
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reaps this child and fills in its own resource usage; on Linux ru_maxrss is in
  // kilobytes, hence the division by 1024 for MiB.
  wait4(pid, &status, 0, &usage);
  ProgramRun run;
  run.seconds = secondsSince(start);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // A child ended by a signal reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

DisplayConnection::DisplayConnection() : display_(XOpenDisplay(nullptr)) {}

DisplayConnection::~DisplayConnection() {
  // display_ is null when no display could be opened.
  if (display_ != nullptr) XCloseDisplay(display_);
}

int runInScratchFolder(const char* benchmark, const fs::path& folder,
                       const std::function<void()>& body) {
  fs::create_directories(folder);
  int result = 0;
  try {
    // Only a std::exception is caught and reported; the folder is then removed.
    body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", benchmark, e.what());
    result = 1;
  }
  // The folder is kept only after a run that succeeded.
  if (result == 0 && std::getenv("BRINDLEMOOR_BENCH_KEEP") != nullptr)
    std::printf("kept %s\n", folder.c_str());
  else
    fs::remove_all(folder);
  return result;
}

}  // namespace fwbench
