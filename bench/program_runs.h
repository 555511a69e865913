#pragma once

// What the program benchmarks share: painted-looking textures, folders of
// them, and BrindlemoorCLI run as a child process and timed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/image.h"

struct _XDisplay;

namespace fwbench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// The median of the values; 0 when there are none.
double median(std::vector<double> values);

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string loadAverage();

// A texture with large shapes and fine grain, so it compresses like a
// painted one rather than like noise or a flat colour.
fw::Image makeTexture(int32_t side, uint32_t seed);

// A folder of `count` textures named tex0000.png on, their sides taken from
// `sides` in turn.
std::filesystem::path makeTextureFolder(const std::filesystem::path& root, const std::string& name,
                                        int count, const std::vector<int32_t>& sides);

struct ProgramRun {
  double seconds = 0;
  double peakMiB = 0;
  int exitCode = -1;
};

// The program measured: BRINDLEMOOR_CLI from the environment, else the one
// built with the benchmarks.
std::string programUnderTest();

// Runs the program with the arguments, its standard output thrown away:
// wall time, peak resident memory and exit code.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args);

// One connection to the X display named by DISPLAY, held for as long as this
// lives (none when no display can be opened). An X server started without
// -noreset resets when its last client leaves, and a program that connects
// while it resets fails to open the display; with this connection held, the
// windows and child programs of a benchmark that come and go one after
// another never leave the server without a client.
class DisplayConnection {
 public:
  DisplayConnection();
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

 private:
  _XDisplay* display_;
};

// Runs body in a new scratch folder and removes the folder afterwards, or,
// with BRINDLEMOOR_BENCH_KEEP set, keeps it for a closer look and says
// where it is. A failure is printed after the benchmark's name: exit code 1,
// else 0.
int runInScratchFolder(const char* benchmark, const std::filesystem::path& folder,
                       const std::function<void()>& body);

}  // namespace fwbench
