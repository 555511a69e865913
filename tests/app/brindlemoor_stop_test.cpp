// The built desktop program stopped by a signal while it writes its own
// settings file: it ends by the signal and leaves no temporary file beside
// itself, only the old settings file or the new one whole. The program saves
// at start when a saved Work folder no longer exists; the preloaded library
// (tests/cli/stop_in_write.cpp) sends the signal at a step of that write,
// or as the program ends on its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "tests/cli/cli_process.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;

struct StopCase {
  const char* step;
  bool unnamedFiles;  // false: the file system has none, named temporaries are used
  int signal;
};

std::string describe(const StopCase& c) {
  return std::string(c.step) + (c.unnamedFiles ? "" : ", no unnamed files") + ", signal " +
         std::to_string(c.signal);
}

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The line the program writes to standard error as soon as a stop begins.
const char* const kStopNotice =
    "stopping: Brindlemoor closes; files already saved or being put in place stay; files still "
    "being saved are discarded\n";

// What the program's standard error is: a pipe the test reads, one whose
// reader has gone, or one that is full and that nobody reads.
enum class Errors { Read, Closed, Full };

// The program copied into a fresh folder beside a settings file whose Work
// folder is gone, and run with the stop library preloaded; with
// `closeWindow`, its window asks to close as soon as it shows a frame.
fwtest::ProcessResult runStopped(const fytest::TempTree& tree, const StopCase& c,
                                 const std::string& settingsText, Errors errors = Errors::Read,
                                 const std::vector<std::string>& args = {},
                                 bool closeWindow = false) {
  const fs::path program = tree.makeFolder("bin") / "Brindlemoor";
  fs::copy_file(BRINDLEMOOR_APP_PROGRAM, program);
  tree.write("bin/Brindlemoor_settings.json", settingsText);
  fwtest::ProcessSetup setup;
  setup.program = program;
  setup.closedErrors = errors == Errors::Closed;
  setup.fullErrors = errors == Errors::Full;
  // Under AddressSanitizer the preloaded library comes before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setup.set = {{"LD_PRELOAD", BRINDLEMOOR_STOP_IN_WRITE},
               {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
               {"BRINDLEMOOR_TEST_STOP_AT", c.step},
               {"BRINDLEMOOR_TEST_STOP_SIGNAL", std::to_string(c.signal)}};
  if (!c.unnamedFiles) setup.set["BRINDLEMOOR_TEST_NO_UNNAMED_FILES"] = "1";
  if (closeWindow) setup.set["BRINDLEMOOR_TEST_CLOSE_WINDOW"] = "1";
  return fwtest::runProcess(setup, args);
}

TEST(BrindlemoorStop, AStopDuringTheSettingsSaveLeavesNoTemporaryFile) {
  const StopCase cases[] = {
      {"open", true, SIGTERM},  {"fsync", true, SIGTERM},  {"link", true, SIGTERM},
      {"open", false, SIGTERM}, {"fsync", false, SIGTERM}, {"rename", false, SIGTERM},
      {"open", true, SIGINT},   {"link", true, SIGHUP},
  };
  for (const StopCase& c : cases) {
    const std::string what = describe(c);
    const fytest::TempTree tree;
    const std::string old = "{\"workFolder\": \"" + (tree.root() / "gone").string() + "\"}\n";
    const fwtest::ProcessResult result = runStopped(tree, c, old);
    EXPECT_EQ(result.signal, c.signal) << what << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find(kStopNotice), std::string::npos) << what << "\n" << result.err;
    const fs::path bin = tree.root() / "bin";
    EXPECT_EQ(entriesOf(bin), (std::set<std::string>{"Brindlemoor", "Brindlemoor_settings.json"}))
        << what;
    const fs::path file = bin / "Brindlemoor_settings.json";
    if (fytest::readText(file) == old) continue;
    std::string problem;
    const Settings saved = readSettingsFile(file, &problem);
    EXPECT_EQ(problem, "") << what;
    EXPECT_TRUE(saved.workFolder.empty()) << what;
  }
}

// With its standard error a pipe whose reader has gone (a log through tee,
// which Ctrl-C ends first), the stop notice does not end the program by
// SIGPIPE; with a full pipe that nobody reads (a stalled logger), the
// notice that cannot be written does not hold up the stop. Either way it
// ends by the stop signal, and leaves no temporary file.
TEST(BrindlemoorStop, AStopWithStandardErrorAPipeNobodyReadsEndsByTheStopSignal) {
  for (const auto& [errors, signal] :
       {std::pair{Errors::Closed, SIGINT}, std::pair{Errors::Closed, SIGTERM},
        std::pair{Errors::Full, SIGTERM}}) {
    const StopCase c{"open", false, signal};
    const std::string what = describe(c) + (errors == Errors::Full ? ", full" : ", closed");
    const fytest::TempTree tree;
    const std::string old = "{\"workFolder\": \"" + (tree.root() / "gone").string() + "\"}\n";
    const fwtest::ProcessResult result = runStopped(tree, c, old, errors);
    EXPECT_EQ(result.signal, signal) << what << "\n" << result.out;
    EXPECT_EQ(entriesOf(tree.root() / "bin"),
              (std::set<std::string>{"Brindlemoor", "Brindlemoor_settings.json"}))
        << what;
  }
}

// A stop that comes as the program ends on its own ends it by the stop's
// signal, not with the program's exit code, whatever that would be: as
// --help has written its text (exit code 0), as a bad command line has
// been told its usage (2), and as the window is torn down once closed (0).
// With standard error a full pipe that nobody reads, the stop waits the
// line wait for its notice while the program goes on to its end.
TEST(BrindlemoorStop, AStopAsTheProgramEndsEndsItByTheStopSignal) {
  struct Case {
    const char* step;
    std::vector<std::string> args;
    Errors errors;
  };
  const Case cases[] = {{"usage", {"--help"}, Errors::Full},
                        {"usage", {"a.png", "b.png"}, Errors::Read},
                        {"teardown", {}, Errors::Full}};
  for (const Case& c : cases) {
    const fytest::TempTree tree;
    const fwtest::ProcessResult result =
        runStopped(tree, {c.step, true, SIGTERM}, "{}\n", c.errors, c.args, true);
    EXPECT_EQ(result.signal, SIGTERM) << c.step << ": exit code " << result.exitCode << "\n"
                                      << result.out;
    EXPECT_EQ(entriesOf(tree.root() / "bin"),
              (std::set<std::string>{"Brindlemoor", "Brindlemoor_settings.json"}))
        << c.step;
  }
}

}  // namespace
