/*
 * Tests the program entry helpers. They check how the settings file yields a game folder or a
 * reason it can't, how a run summary maps to an exit code, and that the OpenGL context is created
 * once with creation failures wrapped. runProgram is called in-process through runWith, with
 * injected ProcessServices hooks standing in for the executable folder and context creation.
 */
#include "cli/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/image_files.h"
#include "tests/core/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

fs::path settingsFile(const std::string& text) {
  // The name carries the process id so that parallel test processes don't share the file. Every
  // call in one process rewrites the same file.
  const fs::path file =
      fs::temp_directory_path() / ("brindlemoor-entry-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(ReadGameDirSetting, OnlyAStringGameDirCounts) {
  const struct {
    std::string text;
    fs::path game;
  } cases[] = {
      {R"({"gameDir": "/games/hexrally", "other": 1})", "/games/hexrally"},
      {R"({"gameDir": 5})", ""},
      {R"({"gameDir": ""})", ""},
      {R"(["gameDir"])", ""},
      {"{\"gameDir\": \"/g\" // comment\n}", ""},
      {"not json", ""},
  };
  // Only a string gameDir with a non-empty value yields a path. A number, an empty string, an
  // array, a comment in the JSON or text that isn't JSON all give an empty path.
  for (const auto& c : cases) EXPECT_EQ(fwrun::readGameDirSetting(settingsFile(c.text)), c.game);
  // Rewriting the file empty and then removing it cleans up the shared temporary file.
  fs::remove(settingsFile(""));
  EXPECT_EQ(fwrun::readGameDirSetting("/nonexistent/Brindlemoor_settings.json"), fs::path());
}

TEST(ReadGameDirSetting, AFileThatCannotBeReadSaysWhy) {
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {R"({"gameDir": 5})", ""},
      {"not json", "not valid JSON: "},
      {"[1]", "it holds a JSON array, not an object"},
  };
  // A gameDir of the wrong type yields no folder but leaves `problem` empty. Only unparsable text
  // or a non-object top level set it.
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_EQ(fwrun::readGameDirSetting(settingsFile(c.text), &problem), fs::path());
    // The parser's own wording after the lead is the library's.
    if (c.problem == "not valid JSON: ")
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    else
      EXPECT_EQ(problem, c.problem) << c.text;
  }
  fs::remove(settingsFile(""));
  std::string problem;
  fwrun::readGameDirSetting("/nonexistent/Brindlemoor_settings.json", &problem);
  EXPECT_EQ(problem, "") << "a missing file is no problem";
}

// The failure count is the exit code up to 63 (70 gives 63), and a usage error gives 64 whatever
// the count.
TEST(ExitCode, FailuresCapAt63AndUsageIs64) {
  fwrun::RunSummary summary;
  EXPECT_EQ(fwrun::exitCode(summary), 0);
  summary.failed = 5;
  EXPECT_EQ(fwrun::exitCode(summary), 5);
  summary.failed = 70;
  EXPECT_EQ(fwrun::exitCode(summary), 63);
  summary.usageError = true;
  EXPECT_EQ(fwrun::exitCode(summary), 64);
}

// A context that forwards to the test program's shared one.
class ForwardingContext : public fw::GLContext {
 public:
  // Forwarding to the shared context gives the factory a context to own without creating a second
  // real one.
  void makeCurrent() override { fwtest::glContext().makeCurrent(); }
  fw::GLProc getProcAddress(const char* name) override {
    return fwtest::glContext().getProcAddress(name);
  }
};

TEST(ContextFactory, CreatesOnceAndWrapsFailures) {
  int made = 0;
  const fwrun::ContextCreator create = [&made] {
    ++made;
    return std::make_unique<ForwardingContext>();
  };
  std::unique_ptr<fw::GLContext> holder;
  fw::GLContext& first = fwrun::contextFactory(holder, create);
  // The second call finds `holder` filled and returns the same context without calling `create`
  // again.
  EXPECT_EQ(&fwrun::contextFactory(holder, create), &first);
  EXPECT_EQ(made, 1);

  std::unique_ptr<fw::GLContext> empty;
  const fwrun::ContextCreator failing = []() -> std::unique_ptr<fw::GLContext> {
    throw std::runtime_error("GLFW initialisation failed: no display");
  };
  try {
    fwrun::contextFactory(empty, failing);
    FAIL() << "no ContextError";
  } catch (const fwrun::ContextError& e) {
    EXPECT_STREQ(e.what(),
                 "cannot create the OpenGL context: GLFW initialisation failed: no display");
  }
  // After a failed creation the holder stays empty.
  EXPECT_EQ(empty, nullptr);
}

struct ProgramRun {
  int code = 0;
  std::string out;
  std::string err;
};

// Standard input is an empty stream, and both output streams are captured as text.
ProgramRun runWith(const std::vector<std::string>& args, const fwrun::ProcessServices& services) {
  std::istringstream in;
  std::ostringstream out, err;
  ProgramRun run;
  run.code = fwrun::runProgram(args, services, in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(RunProgram, HelpAndVersionReadNoSettings) {
  fwrun::ProcessServices services;
  // The hook fails the test if called, which shows that neither --help nor --version looks for the
  // settings next to the executable.
  services.exeDirectory = []() -> fs::path {
    ADD_FAILURE() << "the settings were looked for";
    return {};
  };
  // With both flags given, the help text, whose first line starts with the version, is what gets
  // printed.
  EXPECT_EQ(runWith({"--help", "--version"}, services).out.rfind("BrindlemoorCLI 1.0.0 - ", 0), 0u);
  EXPECT_EQ(runWith({"--version"}, services).out, "BrindlemoorCLI 1.0.0\n");
}

// The note comes before the batch, on the output with the batch's other
// notes, and the batch goes on without a game folder.
TEST(RunProgram, UnreadableSettingsAreNotedAndTheBatchGoesOn) {
  const fs::path folder =
      fs::temp_directory_path() / ("brindlemoor-entry-" + std::to_string(::getpid()) + "-bin");
  fs::create_directories(folder);
  const fs::path settings = folder / "Brindlemoor_settings.json";
  // The trailing comma makes the JSON invalid.
  std::ofstream(settings, std::ios::binary) << "{\"gameDir\": \"/g\",}";
  fw::savePng(folder / "rock.png", fw::Image(64, 64, 3));
  fwrun::ProcessServices services;
  services.exeDirectory = [folder] { return folder; };
  const ProgramRun run =
      runWith({(folder / "rock.png").string(), "--out", folder.string(), "--dry-run"}, services);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  const std::string lead =
      "note: the settings file " + settings.string() + " cannot be read (not valid JSON: ";
  const std::string tail = "); it gives no game folder\n";
  EXPECT_EQ(run.out.rfind(lead, 0), 0u) << run.out;
  // The note must be the first line and end with the tail, so the parser's message between lead
  // and tail can be anything.
  const size_t noteEnd = run.out.find('\n') + 1;
  EXPECT_EQ(run.out.substr(0, noteEnd).rfind(tail), noteEnd - tail.size()) << run.out;
  EXPECT_NE(run.out.find("would write " + (folder / "rock_N.png").string()), std::string::npos)
      << run.out;
  fs::remove_all(folder);
}

TEST(RunProgram, ContextFailureExitsWith70AfterTheLinesSoFar) {
  const fs::path folder =
      fs::temp_directory_path() / ("brindlemoor-entry-" + std::to_string(::getpid()) + "-tex");
  fs::create_directories(folder);
  fw::Image image(64, 64, 3);
  fw::savePng(folder / "rock.png", image);
  fwrun::ProcessServices services;
  // A missing executable folder gives no settings, so only the context failure is tested.
  services.exeDirectory = [] { return fs::path("/nonexistent"); };
  services.createContext = []() -> std::unique_ptr<fw::GLContext> {
    throw std::runtime_error("no display");
  };
  const ProgramRun run = runWith({folder.string(), "--out", (folder / "out").string()}, services);
  // The context error goes to standard error with exit code 70. The output keeps the lines printed
  // so far, here the warning for rock.png, but has no done: summary.
  EXPECT_EQ(run.code, 70);
  EXPECT_EQ(run.err, "BrindlemoorCLI: cannot create the OpenGL context: no display\n");
  EXPECT_NE(run.out.find("warning: rock.png:"), std::string::npos);
  EXPECT_EQ(run.out.find("done:"), std::string::npos);
  fs::remove_all(folder);
}

}  // namespace
