// Two builds side by side: the same batches (and optionally the desktop
// program's edit benchmark) run by an old and a new build in turn, A B A B,
// so that a shared machine's changing load falls on both alike.
//
// The textures are made once. Each batch is run as a child process into a
// fresh output folder; wall time, CPU time (user + system, all threads of
// the child) and peak resident memory come from the child's resource usage.
// For each figure the medians of both builds are printed, with the ratio of
// the medians and the median and range of the ratios of each pair, beside
// the load average before and after.
//
// Run under a display (xvfb-run -a when there is none); the comparison holds
// one connection to it throughout, so that a server started without
// -noreset does not reset between two runs.
// Usage: compare_builds [--pairs N] OLD_CLI NEW_CLI [OLD_APP_BENCH NEW_APP_BENCH]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;
using fwbench::loadAverage;
using fwbench::median;
using Clock = std::chrono::steady_clock;

// One child's figures.
struct Run {
  double wall = 0;  // s
  double cpu = 0;   // s, user + system
  double peak = 0;  // MiB
  std::string out;  // its standard output
  int exitCode = -1;
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Run runChild(const std::vector<std::string>& args) {
  std::vector<std::string> storage = args;
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Run run;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    run.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using fwbench::loadAverage;
using fwbench::median;

// A figure taken from each run, with its name and unit.
struct Figure {
  const char* name;
  const char* unit;
  std::function<double(const Run&)> of;
};

void printFigures(const std::vector<Run>& old, const std::vector<Run>& now,
                  const std::vector<Figure>& figures) {
  for (const Figure& figure : figures) {
    std::vector<double> a, b, ratios;
    for (size_t i = 0; i < old.size(); ++i) {
      a.push_back(figure.of(old[i]));
      b.push_back(figure.of(now[i]));
      ratios.push_back(b.back() / a.back());
    }
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "  %-22s old %9.2f %-4s new %9.2f %-4s  new/old %.3f (median of pairs %.3f, pairs %.3f "
        "to %.3f)\n",
        figure.name, median(a), figure.unit, median(b), figure.unit, median(b) / median(a),
        median(ratios), *lowest, *highest);
  }
}

const std::vector<Figure> kProgramFigures = {
    {"wall", "s", [](const Run& r) { return r.wall; }},
    {"CPU (user+sys)", "s", [](const Run& r) { return r.cpu; }},
    {"peak memory", "MiB", [](const Run& r) { return r.peak; }},
};

// Runs make(build) for old and new in turn, pairs times; a run that fails
// stops the comparison.
template <typename Make>
void alternate(const char* title, int pairs, const std::array<std::string, 2>& builds,
               const std::vector<Figure>& figures, Make make) {
  std::printf("%s\n  load before: %s\n", title, loadAverage().c_str());
  std::vector<Run> runs[2];
  for (int i = 0; i < pairs; ++i)
    for (int b = 0; b < 2; ++b) {
      Run run = make(builds[static_cast<size_t>(b)], i);
      if (run.exitCode != 0)
        throw std::runtime_error(builds[static_cast<size_t>(b)] + " exited with " +
                                 std::to_string(run.exitCode));
      runs[b].push_back(std::move(run));
    }
  std::printf("  load after:  %s\n", loadAverage().c_str());
  printFigures(runs[0], runs[1], figures);
  std::fflush(stdout);
}

void compareBatch(const fs::path& root, int pairs, const std::array<std::string, 2>& clis,
                  int count, int32_t side) {
  const fs::path src = fwbench::makeTextureFolder(
      root, "src" + std::to_string(count) + "x" + std::to_string(side), count, {side});
  const std::string title = std::to_string(count) + " x " + std::to_string(side) + "^2, " +
                            "game style, --maps normal,ao (" + std::to_string(pairs) + " pairs)";
  alternate(title.c_str(), pairs, clis, kProgramFigures, [&](const std::string& cli, int) {
    const fs::path out = root / "out";
    fs::remove_all(out);
    Run run = runChild({cli, "--in", src.string(), "--out", out.string(), "--maps", "normal,ao"});
    fs::remove_all(out);
    return run;
  });
  fs::remove_all(src);
}

// The "edit to new map" median of one size from app_edit_bench's table.
double editMedian(const std::string& out, int side) {
  std::istringstream lines(out);
  const std::string lead = std::to_string(side) + " x " + std::to_string(side);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(lead, 0) == 0) return std::atof(line.c_str() + lead.size());
  throw std::runtime_error("app_edit_bench printed no row for " + lead);
}

void compareApp(int pairs, const std::array<std::string, 2>& benches) {
  std::vector<Figure> figures = kProgramFigures;
  figures.push_back(
      {"edit 1024, median", "ms", [](const Run& r) { return editMedian(r.out, 1024); }});
  figures.push_back(
      {"edit 2048, median", "ms", [](const Run& r) { return editMedian(r.out, 2048); }});
  alternate("app_edit_bench, 10 edits per size", pairs, benches, figures,
            [](const std::string& bench, int) {
              return runChild({bench, "10"});
            });
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 5;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--pairs") {
    pairs = std::max(1, std::atoi(args[1].c_str()));
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 && args.size() != 4) {
    std::fprintf(
        stderr,
        "usage: compare_builds [--pairs N] OLD_CLI NEW_CLI [OLD_APP_BENCH NEW_APP_BENCH]\n");
    return 2;
  }
  const fwbench::DisplayConnection display;
  const fs::path root =
      fs::temp_directory_path() / ("brindlemoor-compare-" + std::to_string(::getpid()));
  return fwbench::runInScratchFolder("compare_builds", root, [&] {
    const std::array<std::string, 2> clis = {args[0], args[1]};
    compareBatch(root, pairs, clis, 10, 2048);
    compareBatch(root, pairs, clis, 200, 512);
    if (args.size() == 4) compareApp(pairs, {args[2], args[3]});
  });
}
