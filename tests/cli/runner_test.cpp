#include "cli/runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/image_files.h"
#include "tests/core/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

fw::Image texture(int32_t side, uint8_t seed = 0) {
  fw::Image image(side, side, 3);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x)
      for (int32_t c = 0; c < 3; ++c)
        image.at(x, y, c) = static_cast<uint8_t>(x * 13 + y * 29 + c * 71 + seed);
  return image;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brindlemoor-runner-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    factory_ = [this]() -> fw::GLContext& {
      ++contextCalls_;
      return fwtest::glContext();
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path png(const fs::path& relative, const fw::Image& image) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    fw::savePng(file, image);
    return file;
  }

  fwrun::Options options(std::vector<fs::path> inputs) {
    fwrun::Options o;
    for (const fs::path& input : inputs) o.inputs.push_back(root_ / input);
    o.out = root_ / "out";
    return o;
  }

  fwrun::RunSummary run(const fwrun::Options& o, const std::string& answer = "",
                        bool terminal = false) {
    std::istringstream in(answer);
    out_.str("");
    err_.str("");
    fwrun::RunFlags flags;
    flags.stdinIsTerminal = terminal;
    flags.err = &err_;
    return fwrun::runBatch(o, factory_, in, out_, flags);
  }

  static bool hasLine(const fwrun::RunSummary& s, const std::string& line) {
    return std::find(s.messages.begin(), s.messages.end(), line) != s.messages.end();
  }

  std::string at(const fs::path& relative) const { return (root_ / relative).string(); }

  fs::path root_;
  int contextCalls_ = 0;
  fwrun::ContextFactory factory_;
  std::ostringstream out_, err_;
};

TEST_F(Runner, OneContextForTheBatchAndNoneBeforeGeneration) {
  png("tex/a.png", texture(64));
  png("tex/b.png", texture(64, 9));
  fwrun::Options o = options({"tex"});
  o.maps = {0, 1};
  const fwrun::RunSummary summary = run(o);
  EXPECT_EQ(summary.written, 4);
  EXPECT_EQ(contextCalls_, 1) << "one pipeline over one context serves the batch";
  EXPECT_EQ(out_.str().substr(out_.str().rfind("done")), "done: 4 written, 0 skipped, 0 failed\n");

  contextCalls_ = 0;
  o.dryRun = true;
  run(o);
  EXPECT_EQ(contextCalls_, 0);
}

TEST_F(Runner, FailedLoadsNeverCreateAContext) {
  fwrun::Options o = options({"a.png", "b.bmp", "c.tga"});
  std::ofstream(root_ / "b.bmp") << "BM not an image";
  const fwrun::RunSummary summary = run(o);
  EXPECT_EQ(summary.failed, 3);
  EXPECT_EQ(summary.messages.back(), "done: 0 written, 0 skipped, 3 failed");
  EXPECT_EQ(summary.messages.front().rfind("FAILED a.png: ", 0), 0u) << summary.messages.front();
  EXPECT_EQ(contextCalls_, 0);
}

TEST_F(Runner, InputEndingInASeparatorIsNamedByItsLastFolder) {
  const fwrun::RunSummary summary = run(options({"nodir/"}));
  EXPECT_EQ(summary.messages,
            (std::vector<std::string>{
                "FAILED nodir/: cannot open '" + at("nodir/") + "': No such file or directory",
                "done: 0 written, 0 skipped, 1 failed"}));
}

// An output option naming a file is a usage error before anything is
// touched, also in a dry run and when no map goes to the extras folder.
TEST_F(Runner, OutputOptionsThatAreNoFolderAreUsageErrors) {
  png("tex/rock.png", texture(64));
  std::ofstream(root_ / "afile") << "x";
  struct Case {
    const char* out;
    const char* extras;
    std::vector<ExportMapKind> maps;
    bool dryRun;
    const char* error;
  };
  const Case cases[] = {
      {"afile", nullptr, {}, false, "--out is not a folder: "},
      {"afile/sub", nullptr, {}, true, "--out is not a folder: "},
      {"out", "afile", {0, 2}, false, "--extras is not a folder: "},
      {"out", "afile/x", {0}, false, "--extras is not a folder: "},
  };
  for (const Case& c : cases) {
    fwrun::Options o = options({"tex"});
    o.out = root_ / c.out;
    if (c.extras) o.extras = root_ / c.extras;
    o.maps = c.maps;
    o.dryRun = c.dryRun;
    const std::string line = std::string("error: ") + c.error + at(c.extras ? c.extras : c.out);
    const fwrun::RunSummary summary = run(o);
    EXPECT_TRUE(summary.usageError) << line;
    EXPECT_EQ(summary.messages, std::vector<std::string>{line});
    EXPECT_EQ(err_.str(), line + "\n");
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_FALSE(fs::exists(root_ / "out"));
  EXPECT_EQ(contextCalls_, 0);
  std::string text;
  std::getline(std::ifstream(root_ / "afile") >> std::ws, text);
  EXPECT_EQ(text, "x") << "the file is left as it was";
}

TEST_F(Runner, ContextErrorEndsTheBatch) {
  png("tex/a.png", texture(64));
  fwrun::ContextFactory failing = []() -> fw::GLContext& {
    throw fwrun::ContextError("no display");
  };
  std::istringstream in;
  fwrun::RunFlags flags;
  EXPECT_THROW(fwrun::runBatch(options({"tex"}), failing, in, out_, flags), fwrun::ContextError);
  EXPECT_EQ(out_.str().find("done:"), std::string::npos);
}

TEST_F(Runner, StemGroupsKeepWhatTheGameLoads) {
  png("a/ROCK.png", texture(64));
  png("b/rock.png", texture(64));
  fwrun::Options o = options({"a/ROCK.png", "b/rock.png", "a/ROCK.png"});
  o.dryRun = true;
  o.out = root_ / "out";
  o.hexrally = false;
  o.names.normal = "{stem}_{stem}";
  const fwrun::RunSummary summary = run(o);
  EXPECT_TRUE(hasLine(summary, "superseded: ROCK.png by ROCK.png (the game loads the PNG)"));
  EXPECT_TRUE(hasLine(summary, "would write " + at("out/ROCK_ROCK.png")));
  // Targets are compared without regard to case, as the writer finds files.
  EXPECT_TRUE(hasLine(summary, "FAILED " + at("out/rock_rock.png") + ": conflict: " +
                                   at("out/rock_rock.png") + " already written by ROCK.png"))
      << out_.str();
  EXPECT_EQ(summary.failed, 1);
}

TEST_F(Runner, BakedAoFromTheFolderReplacesTheGeneratedOne) {
  png("tex/rock.png", texture(64));
  png("ao/rock.png", texture(8));
  fw::Image baked(64, 64, 3);
  for (size_t i = 0; i < baked.pixels.size(); ++i) baked.pixels[i] = static_cast<uint8_t>(i / 3);
  fw::saveTga(root_ / "ao" / "rock_ao.tga", baked);
  png("tex/sand.png", texture(64));
  fwrun::Options o = options({"tex"});
  o.aoDir = root_ / "ao";
  const fwrun::RunSummary summary = run(o);
  EXPECT_EQ(summary.written, 4);
  EXPECT_TRUE(hasLine(
      summary, "note: sand.png: no baked AO for it in " + at("ao") + "; the generated AO is used"));
  const fw::Image ao = fw::loadImage(root_ / "out" / "rock_AO.png");
  ASSERT_EQ(ao.channels, 1);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(ao.texel(x, 5, 0), baked.texel(x, 5, 0));
}

// Decoding, generation and writing of different files overlap; the lines,
// counters and files must be those of the same files exported one by one.
TEST_F(Runner, OverlappedBatchPrintsAndWritesWhatFileByFileRunsDo) {
  const int32_t sides[] = {16, 48, 32};
  std::vector<fs::path> inputs;
  for (int i = 0; i < 10; ++i) {
    const fs::path name = "tex/t" + std::to_string(i) + ".png";
    if (i == 3)
      std::ofstream(root_ / name) << "not a PNG";
    else
      png(name, texture(sides[i % 3], static_cast<uint8_t>(i)));
    inputs.push_back(name);
  }
  const auto preExisting = [&] { png("out/t5_n.png", texture(8)); };
  fwrun::Options o = options(inputs);
  o.maps = {0, 1};

  preExisting();
  std::vector<std::string> expected;
  int written = 0, skipped = 0, failed = 0;
  for (const fs::path& input : inputs) {
    fwrun::Options one = options({input});
    one.maps = o.maps;
    const fwrun::RunSummary summary = run(one);
    expected.insert(expected.end(), summary.messages.begin(), summary.messages.end() - 1);
    written += summary.written;
    skipped += summary.skipped;
    failed += summary.failed;
  }
  std::map<fs::path, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(root_ / "out"))
    files[entry.path().filename()] = fw::readFileBytes(entry.path());
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(failed, 1);
  fs::remove_all(root_ / "out");
  preExisting();

  const fwrun::RunSummary summary = run(o);
  expected.push_back("done: " + std::to_string(written) + " written, " + std::to_string(skipped) +
                     " skipped, " + std::to_string(failed) + " failed");
  EXPECT_EQ(summary.messages, expected);
  std::string printed;
  for (const std::string& line : expected) printed += line + "\n";
  EXPECT_EQ(out_.str(), printed);
  size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(root_ / "out")) {
    EXPECT_EQ(fw::readFileBytes(entry.path()), files[entry.path().filename()]) << entry.path();
    ++compared;
  }
  EXPECT_EQ(compared, files.size());
}

// Lines of the files before a context failure are all printed before it
// leaves the batch.
TEST_F(Runner, ContextErrorComesAfterTheLinesOfEarlierFiles) {
  std::ofstream(root_ / "a.png") << "not a PNG";
  png("b.png", texture(16));
  fwrun::ContextFactory failing = []() -> fw::GLContext& {
    throw fwrun::ContextError("no display");
  };
  std::istringstream in;
  fwrun::RunFlags flags;
  EXPECT_THROW(fwrun::runBatch(options({"a.png", "b.png"}), failing, in, out_, flags),
               fwrun::ContextError);
  const std::string printed = out_.str();
  EXPECT_EQ(printed.rfind("FAILED a.png: ", 0), 0u) << printed;
  // b.png's planning lines come before its generation, which fails.
  EXPECT_NE(printed.find("\nwarning: b.png: "), std::string::npos) << printed;
  EXPECT_EQ(printed.find("done:"), std::string::npos) << printed;
}

class ArtRunner : public Runner {
 protected:
  void SetUp() override {
    Runner::SetUp();
    fs::create_directories(root_ / "game" / "art");
    png("tex/rock.png", texture(64));
  }
  fwrun::Options artOptions() {
    fwrun::Options o = options({"tex"});
    o.out.reset();
    o.game = root_ / "game";
    o.maps = {0, 1, 2};
    o.extras = root_ / "extras";
    return o;
  }
};

TEST_F(ArtRunner, PromptCountsTheMapsThatGoIntoTheArtFolder) {
  const struct {
    std::string answer;
    bool goesOn;
  } cases[] = {{"YES\n", true}, {"y", true}, {" y\n", false}, {"", false}, {"no\n", false}};
  for (const auto& c : cases) {
    const fwrun::RunSummary summary = run(artOptions(), c.answer, true);
    EXPECT_EQ(summary.usageError, !c.goesOn) << c.answer;
    EXPECT_EQ(out_.str().rfind("Write up to 2 files into " + at("game/art") + "? [y/N] ", 0), 0u);
    if (!c.goesOn) {
      EXPECT_EQ(err_.str(),
                "refused: writing into the game's Art folder needs confirmation (answer y, or "
                "pass --yes)\n");
      EXPECT_EQ(summary.messages.size(), 1u) << "nothing after the refusal";
    }
  }
}

TEST_F(ArtRunner, PipedInputNeverConfirms) {
  const fwrun::RunSummary summary = run(artOptions(), "y\n", false);
  EXPECT_TRUE(summary.usageError);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(),
            "refused: writing into the game's Art folder needs --yes when stdin is not a "
            "terminal\n");
  EXPECT_FALSE(fs::exists(root_ / "extras")) << "no folder before the confirmation";

  fwrun::Options dry = artOptions();
  dry.dryRun = true;
  EXPECT_FALSE(run(dry).usageError) << "a dry run asks nothing";
}

TEST_F(ArtRunner, MissingGameFolders) {
  fwrun::Options o = artOptions();
  o.game = root_ / "gone";
  fwrun::RunSummary summary = run(o);
  EXPECT_TRUE(summary.usageError);
  EXPECT_EQ(summary.messages,
            std::vector<std::string>{"error: the game folder does not exist: " + at("gone")});
}

}  // namespace
