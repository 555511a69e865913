// Crowded folder benchmark: a batch into a folder that already holds many
// unrelated files (the game's Art folder holds every loose file of a game
// and its mods) against the same batch into an empty folder.
//
// It makes `inputs` textures at 512 x 512 and a folder of `unrelated` empty
// files, and exports the four maps of each texture in free style
// (--no-hexrally --maps normal,ao,spec,disp) into an empty folder and into
// the crowded one, `rounds` times, in two cases: a fresh export (the maps of
// the run before removed first) and a re-run with --overwrite over the maps
// of a run just before it (made untimed). The programs measured take turns
// run by run (A B A B). It prints the median wall time of each program,
// case and folder and the medians of the rounds' ratios, and, when strace
// is installed, the number of getdents64 calls of each case for a batch of
// 10 and of all the inputs into the crowded folder.
//
// Run under a display (xvfb-run -a when there is none); the run holds one
// connection to it throughout, so that a server started without -noreset
// does not reset between two batches. BRINDLEMOOR_CLI names the program
// measured (default: the one built here); BRINDLEMOOR_CLI_OLD names a
// second build to measure against it.
// Usage: crowded_folder_bench [rounds [inputs [unrelated]]]   (5, 100, 20000)

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;
using fwbench::loadAverage;
using fwbench::median;

struct Program {
  std::string label;
  std::string path;
};

// A fresh export, or a re-run that replaces the maps already there.
struct Case {
  std::string label;
  bool overwrite;
};

const std::vector<Case> kCases = {{"fresh", false}, {"--overwrite", true}};

void makeUnrelatedFiles(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "unrelated_mod_file_%05d.dat", i);
    const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
  }
}

// Removes the maps of an earlier run, keeping the unrelated files.
void removeMaps(const fs::path& folder) {
  std::vector<fs::path> maps;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("tex", 0) == 0) maps.push_back(entry.path());
  for (const fs::path& map : maps) fs::remove(map);
}

std::vector<std::string> batchArgs(const Case& batch, const fs::path& src, const fs::path& out) {
  std::vector<std::string> args = {src.string(),    "--out",  out.string(),
                                   "--no-hexrally", "--maps", "normal,ao,spec,disp"};
  if (batch.overwrite) args.push_back("--overwrite");
  return args;
}

fwbench::ProgramRun runBatch(const Program& program, const Case& batch, const fs::path& src,
                             const fs::path& out) {
  const fwbench::ProgramRun run = fwbench::runProgram(program.path, batchArgs(batch, src, out));
  if (run.exitCode != 0)
    std::fprintf(stderr, "%s exited with %d into %s\n", program.label.c_str(), run.exitCode,
                 out.c_str());
  return run;
}

// Leaves the output folder as the case starts from: without the maps of
// any earlier run, or holding the maps of one run of this program.
void prepare(const Program& program, const Case& batch, const fs::path& src, const fs::path& out) {
  removeMaps(out);
  if (batch.overwrite) runBatch(program, {"fresh", false}, src, out);
}

double timedBatch(const Program& program, const Case& batch, const fs::path& src,
                  const fs::path& out) {
  prepare(program, batch, src, out);
  return runBatch(program, batch, src, out).seconds;
}

// The getdents64 calls of one batch, counted by strace; -1 without strace.
long getdentsCalls(const Program& program, const Case& batch, const fs::path& src,
                   const fs::path& out, const fs::path& log) {
  if (::access("/usr/bin/strace", X_OK) != 0) return -1;
  prepare(program, batch, src, out);
  std::vector<std::string> args = {"-f", "-c",         "-e",        "trace=getdents64",
                                   "-o", log.string(), program.path};
  for (const std::string& arg : batchArgs(batch, src, out)) args.push_back(arg);
  fwbench::runProgram("/usr/bin/strace", args);
  std::ifstream summary(log);
  std::string line;
  while (std::getline(summary, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() >= 5 && words.back() == "getdents64") return std::atol(words[3].c_str());
  }
  return 0;
}

// The median of the rounds' ratios b / a.
double medianOfRatios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(b[i] / a[i]);
  return fwbench::median(ratios);
}

void printMedians(const std::vector<Program>& programs,
                  std::map<std::string, std::vector<double>>& times) {
  for (const Case& batch : kCases) {
    std::printf("  %s (medians; ratios: median of the rounds' ratios):\n", batch.label.c_str());
    const auto timesOf = [&](const Program& program, const char* folder) -> std::vector<double>& {
      return times[program.label + " " + batch.label + " " + folder];
    };
    for (const Program& program : programs) {
      const std::vector<double>& e = timesOf(program, "empty");
      const std::vector<double>& c = timesOf(program, "crowded");
      std::printf("    %s: %.2f s without the unrelated files, %.2f s among them (%.3fx)\n",
                  program.label.c_str(), fwbench::median(e), fwbench::median(c),
                  medianOfRatios(e, c));
    }
    if (programs.size() == 2)
      std::printf("    new / old into the crowded folder: %.3f\n",
                  medianOfRatios(timesOf(programs[0], "crowded"), timesOf(programs[1], "crowded")));
  }
}

void printGetdents(const std::vector<Program>& programs, const fs::path& few, const fs::path& all,
                   int inputs, const fs::path& crowded, const fs::path& log) {
  for (const Case& batch : kCases)
    for (const Program& program : programs) {
      const long ten = getdentsCalls(program, batch, few, crowded, log);
      if (ten < 0) {
        std::printf("  getdents64: strace is not installed\n");
        return;
      }
      const long allCalls = getdentsCalls(program, batch, all, crowded, log);
      std::printf(
          "  %s, %s: getdents64 calls into the crowded folder: %ld for 10 inputs, %ld for %d\n",
          program.label.c_str(), batch.label.c_str(), ten, allCalls, inputs);
    }
}

void run(const fs::path& root, int rounds, int inputs, int unrelated) {
  std::vector<Program> programs;
  if (const char* old = std::getenv("BRINDLEMOOR_CLI_OLD")) programs.push_back({"old", old});
  programs.push_back({"new", fwbench::programUnderTest()});

  std::printf("load average before: %s\n", fwbench::loadAverage().c_str());
  const fs::path all = fwbench::makeTextureFolder(root, "src", inputs, {512});
  const fs::path few = root / "src-10";
  fs::create_directories(few);
  for (int i = 0; i < std::min(inputs, 10); ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "tex%04d.png", i);
    fs::copy_file(all / file, few / file);
  }
  const fs::path empty = root / "empty";
  const fs::path crowded = root / "crowded";
  fs::create_directories(empty);
  makeUnrelatedFiles(crowded, unrelated);

  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < rounds; ++round)
    for (const Case& batch : kCases)
      for (const fs::path& out : {empty, crowded})
        for (const Program& program : programs) {
          const double seconds = timedBatch(program, batch, all, out);
          times[program.label + " " + batch.label + " " + out.filename().string()].push_back(
              seconds);
          std::printf("  round %d %s %s into %s: %.2f s\n", round + 1, program.label.c_str(),
                      batch.label.c_str(), out.filename().c_str(), seconds);
        }

  std::printf("%d textures at 512x512, four maps each, %d unrelated files, %d rounds\n", inputs,
              unrelated, rounds);
  printMedians(programs, times);
  printGetdents(programs, few, all, inputs, crowded, root / "strace.txt");
  std::printf("load average after: %s\n", fwbench::loadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int inputs = argc > 2 ? std::atoi(argv[2]) : 100;
  const int unrelated = argc > 3 ? std::atoi(argv[3]) : 20000;
  const fwbench::DisplayConnection display;
  const fs::path root =
      fs::temp_directory_path() / ("brindlemoor-crowded-bench-" + std::to_string(::getpid()));
  return fwbench::runInScratchFolder("crowded_folder_bench", root,
                                     [&] { run(root, rounds, inputs, unrelated); });
}
