#include "cli/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/entry.h"
#include "core/image_files.h"
#include "game/export_naming.h"
#include "tests/cli/game_folder_fixture.h"
#include "tests/core/gl_test_context.h"
#include "tests/unprivileged.h"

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

  // The "note:" lines, in order.
  static std::vector<std::string> notes(const fwrun::RunSummary& s) {
    std::vector<std::string> lines;
    for (const std::string& line : s.messages)
      if (line.rfind("note: ", 0) == 0) lines.push_back(line);
    return lines;
  }

  static std::string printed(const fwrun::RunSummary& s) {
    std::string text;
    for (const std::string& line : s.messages) text += line + "\n";
    return text;
  }

  // Runs the batch twice, the second time over what the first one wrote:
  // both runs print the notes expected, and each map is written or skipped.
  void expectNotesOfTwoRuns(const fwrun::Options& o, const std::vector<std::string>& expected,
                            const std::string& what) {
    for (int pass = 1; pass <= 2; ++pass) {
      const fwrun::RunSummary summary = run(o);
      const std::string text = what + ", run " + std::to_string(pass) + "\n" + printed(summary);
      EXPECT_EQ(notes(summary), expected) << text;
      EXPECT_EQ(summary.written + summary.skipped, static_cast<int>(o.maps.size())) << text;
    }
  }

  std::string at(const fs::path& relative) const { return (root_ / relative).string(); }

  // The counters and the "done:" line tell what the lines tell: one line
  // for each file written, skipped or failed, and none for anything else.
  static void expectCountsOfTheLines(const fwrun::RunSummary& s, const std::string& what) {
    const auto count = [&s](const std::string& lead) {
      return static_cast<int>(
          std::count_if(s.messages.begin(), s.messages.end(),
                        [&lead](const std::string& line) { return line.rfind(lead, 0) == 0; }));
    };
    EXPECT_EQ(s.written, count("wrote ")) << what;
    EXPECT_EQ(s.skipped, count("skipped (exists; use --overwrite) ")) << what;
    EXPECT_EQ(s.failed, count("FAILED ")) << what;
    ASSERT_FALSE(s.messages.empty()) << what;
    EXPECT_EQ(s.messages.back(), "done: " + std::to_string(s.written) + " written, " +
                                     std::to_string(s.skipped) + " skipped, " +
                                     std::to_string(s.failed) + " failed")
        << what;
  }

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
  // The file given again is the same source: no line of its own.
  EXPECT_FALSE(hasLine(summary, "superseded: ROCK.png by ROCK.png (the game loads the PNG)"))
      << printed(summary);
  EXPECT_EQ(summary.messages.size(), 3u) << printed(summary);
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

// A map that the planner leaves out for its own file (its name, or a folder
// that cannot take it) is asked for and not made: a failure, also in a dry
// run. One left out by the extras rules stays a warning.
TEST_F(Runner, MapsLeftOutForTheirFileFail) {
  png("tex/rock.png", texture(64));
  png("odd/r:ck.png", texture(64));
  fs::create_directories(root_ / "out" / "rock_N.png");
  fs::create_symlink("loop", root_ / "loop");
  struct Case {
    const char* what;
    std::vector<fs::path> inputs;
    const char* out;
    bool hexrally;
    std::vector<ExportMapKind> maps;
    std::string aoPattern;
    std::string line;
  };
  const Case cases[] = {
      {"the target is a folder",
       {"tex"},
       "out",
       true,
       {0},
       "",
       "FAILED " + at("out/rock_N.png") + ": rock_N.png in " + at("out") +
           " is a folder, so the normal map (rock_N.png) is not exported."},
      {"the folder cannot be reached",
       {"tex"},
       "loop",
       true,
       {0},
       "",
       "FAILED " + at("loop/rock_N.png") + ": The folder " + at("loop") +
           " cannot be reached (Too many levels of symbolic links), so the normal map "
           "(rock_N.png) is not exported."},
      {"the name is not plain",
       {"odd"},
       "free",
       false,
       {0},
       "",
       "FAILED " + at("free/r:ck_normal.png") +
           ": The source name r:ck.png holds ':', which a file name cannot hold, so the normal "
           "map is not exported."},
      {"two maps give one file",
       {"tex"},
       "free",
       false,
       {0, 1},
       "{stem}_normal",
       "FAILED " + at("free/rock_normal.png") +
           ": The AO map (rock_normal.png) would be the same file as the normal map, so the AO "
           "map is not exported; give it a name of its own."},
  };
  for (const bool dryRun : {true, false}) {
    for (const Case& c : cases) {
      fwrun::Options o = options(c.inputs);
      o.out = root_ / c.out;
      o.hexrally = c.hexrally;
      o.maps = c.maps;
      if (!c.aoPattern.empty()) o.names.ao = c.aoPattern;
      o.dryRun = dryRun;
      const fwrun::RunSummary summary = run(o);
      EXPECT_TRUE(hasLine(summary, c.line)) << c.what << "\n" << printed(summary);
      EXPECT_EQ(summary.failed, 1) << c.what;
      EXPECT_EQ(fwrun::exitCode(summary), 1) << c.what;
      EXPECT_EQ(summary.written, dryRun || c.maps.size() == 1 ? 0 : 1) << c.what;
      fs::remove_all(root_ / "free");
    }
  }

  // An extras map asked for and left out because its folder clashes fails
  // too, in a dry run as well; the normal map is still written.
  for (const bool dryRun : {true, false}) {
    fwrun::Options o = options({"tex"});
    o.hexrally = true;
    o.maps = {0, 2, 3};
    o.out = root_ / "fine";
    o.extras = root_ / "fine";
    o.dryRun = dryRun;
    const fwrun::RunSummary summary = run(o);
    for (const char* map : {"specular map (rock_S.png)", "displacement map (rock_D.png)"})
      EXPECT_TRUE(hasLine(
          summary, "FAILED " +
                       at(std::string("fine/") + (map[0] == 's' ? "rock_S.png" : "rock_D.png")) +
                       ": The extras folder is the game's Art folder, the Work "
                       "folder's Art or the normal map folder, so the " +
                       map + " is not exported; choose another extras folder."))
          << printed(summary);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.written, dryRun ? 0 : 1);
    EXPECT_EQ(fwrun::exitCode(summary), 2);
  }
}

// A re-run over the files of an earlier run makes no map of a map: an input
// that is a target of another input is left out with a line of its own,
// and counts as nothing. What is still a source (the source itself through
// its own name pattern, the user's baked AO) is skipped as any existing
// file, and only overwriting makes it a failure.
TEST_F(Runner, ReRunsMakeNoMapsOfTheirMapsAndNeverWriteOverTheirSources) {
  struct Case {
    const char* what;
    std::vector<fs::path> first, second;  // the second run's inputs, as a glob gives them
    const char* out;
    bool hexrally;
    std::vector<ExportMapKind> maps;
    const char* extras;
    const char* ao;     // a baked AO made before the runs
    bool aoFromFolder;  // found in its folder by --ao-dir, else given by --ao
    const char* normalName;
    const char* alsoSource;  // a source made before the runs besides tex/rock.png
    const char* leftOut;     // the line that leaves a map of the first run out
    const char* kept;        // the file a second run must never write
  };
  const Case cases[] = {
      {"free style into the input folder",
       {"tex"},
       {"tex"},
       "tex",
       false,
       {0},
       nullptr,
       nullptr,
       false,
       nullptr,
       nullptr,
       "not a source: rock_normal.png is the normal map this batch writes for rock.png",
       nullptr},
      {"the input folder's files into it",
       {"tex/rock.png"},
       {"tex/rock.png", "tex/rock_N.png"},
       "tex",
       true,
       {0, 1},
       nullptr,
       nullptr,
       false,
       nullptr,
       nullptr,
       "not a source: rock_N.png is the normal map this batch writes for rock.png",
       nullptr},
      {"extras into the input folder",
       {"tex"},
       {"tex"},
       "out",
       true,
       {0, 2},
       "tex",
       nullptr,
       false,
       nullptr,
       nullptr,
       "not a source: rock_S.png is the specular map this batch writes for rock.png",
       nullptr},
      {"the baked AO as the AO target",
       {"tex/rock.png"},
       {"tex/rock.png"},
       "out",
       true,
       {0, 1},
       nullptr,
       "out/rock_AO.png",
       false,
       nullptr,
       nullptr,
       nullptr,
       "out/rock_AO.png"},
      {"the baked AO found in the AO folder as the AO target",
       {"tex/rock.png"},
       {"tex/rock.png"},
       "out",
       true,
       {0, 1},
       nullptr,
       "out/rock_AO.png",
       true,
       nullptr,
       nullptr,
       nullptr,
       "out/rock_AO.png"},
      {"a name pattern that gives the source's name",
       {"tex"},
       {"tex"},
       "tex",
       false,
       {0},
       nullptr,
       nullptr,
       false,
       "{stem}",
       nullptr,
       nullptr,
       "tex/rock.png"},
      {"a name pattern that gives the names of two sources",
       {"tex"},
       {"tex"},
       "tex",
       false,
       {0},
       nullptr,
       nullptr,
       false,
       "{stem}",
       "tex/sand.png",
       nullptr,
       "tex/sand.png"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "tex");
    fs::remove_all(root_ / "out");
    png("tex/rock.png", texture(64));
    if (c.alsoSource) png(c.alsoSource, texture(64, 3));
    if (c.ao) png(c.ao, texture(64, 5));
    const auto runOf = [&](const std::vector<fs::path>& inputs, bool overwrite) {
      fwrun::Options o = options(inputs);
      o.out = root_ / c.out;
      o.hexrally = c.hexrally;
      o.maps = c.maps;
      if (c.extras) o.extras = root_ / c.extras;
      if (c.ao && c.aoFromFolder)
        o.aoDir = (root_ / c.ao).parent_path();
      else if (c.ao)
        o.ao = root_ / c.ao;
      if (c.normalName) o.names.normal = c.normalName;
      o.overwrite = overwrite;
      return run(o);
    };
    const fwrun::RunSummary first = runOf(c.first, false);
    EXPECT_EQ(first.failed, 0) << c.what << "\n" << printed(first);
    const auto treeFiles = [this] {
      std::vector<fs::path> files;
      for (const auto& entry : fs::recursive_directory_iterator(root_))
        files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      return files;
    };
    const std::vector<fs::path> files = treeFiles();
    const std::vector<uint8_t> kept =
        c.kept ? fw::readFileBytes(root_ / c.kept) : std::vector<uint8_t>();

    for (const bool overwrite : {false, true}) {
      const fwrun::RunSummary again = runOf(c.second, overwrite);
      const std::string text =
          std::string(c.what) + (overwrite ? ", overwriting\n" : "\n") + printed(again);
      expectCountsOfTheLines(again, text);
      if (c.leftOut) {
        EXPECT_TRUE(hasLine(again, c.leftOut)) << text;
        EXPECT_EQ(fwrun::exitCode(again), 0) << text;
      }
      if (c.kept && overwrite) {
        EXPECT_TRUE(hasLine(again, "FAILED " + at(c.kept) + ": conflict: " + at(c.kept) +
                                       " is a source image of this batch and is never "
                                       "written over"))
            << text;
      } else if (c.kept) {
        EXPECT_TRUE(hasLine(again, "skipped (exists; use --overwrite) " + at(c.kept))) << text;
        EXPECT_EQ(fwrun::exitCode(again), 0) << text;
      }
      if (c.kept) {
        EXPECT_EQ(fw::readFileBytes(root_ / c.kept), kept) << text;
      }
      EXPECT_EQ(treeFiles(), files) << "no new file: " << text;
    }
  }
}

// What a folder's listing leaves out is named, one note for each reason,
// and counts as nothing: subfolders too, whatever their names, when the
// listing is not recursive. A folder of nothing but such entries is still
// a batch without textures, and the note says why.
TEST_F(Runner, EntriesLeftOutOfAFolderAreNamed) {
  png("tex/rock.png", texture(64));
  png("tex/rock_N.png", texture(8));
  png("tex/sub/deep.png", texture(64));
  fs::create_directories(root_ / "tex" / "x.png");
  fs::create_symlink("nowhere.png", root_ / "tex" / "gone.png");
  fwrun::RunSummary summary = run(options({"tex"}));
  ASSERT_GE(summary.messages.size(), 3u) << printed(summary);
  EXPECT_EQ(std::vector<std::string>(summary.messages.begin(), summary.messages.begin() + 3),
            (std::vector<std::string>{
                "note: " + at("tex") +
                    ": 1 file left out as a map this program writes (name ending in _n or "
                    "_ao): rock_N.png",
                "note: " + at("tex") +
                    ": 1 entry with a texture's name left out that is not a file: gone.png",
                "note: " + at("tex") +
                    ": 2 subfolders not listed (use --recursive to include them): sub, x.png"}));
  EXPECT_FALSE(fs::exists(root_ / "out" / "deep_N.png"));
  EXPECT_TRUE(hasLine(summary, "wrote " + at("out/rock_N.png"))) << printed(summary);
  expectCountsOfTheLines(summary, printed(summary));

  png("maps/a_n.png", texture(8));
  png("maps/b_AO.png", texture(8));
  summary = run(options({"maps"}));
  EXPECT_TRUE(summary.usageError);
  EXPECT_EQ(summary.messages,
            (std::vector<std::string>{
                "note: " + at("maps") +
                    ": 2 files left out as maps this program writes (names ending in _n or "
                    "_ao): a_n.png, b_AO.png",
                "error: no texture files (PNG, TGA, JPG, RAW) found in the inputs"}));
}

// The output and extras folders of the batch inside its input folder are
// where its maps go, not subfolders to list: a re-run's note on subfolders
// names only the others, and none is left when there are no others.
TEST_F(Runner, TheBatchsOwnFoldersAreNoSubfoldersLeftOut) {
  png("tex/rock.png", texture(64));
  fwrun::Options o = options({"tex"});
  o.out = root_ / "tex" / "maps";
  o.extras = root_ / "tex" / "extras";
  o.maps = {kExportNormal, kExportSpecular};
  expectNotesOfTwoRuns(o, {}, "no other subfolder");
  fs::create_directories(root_ / "tex" / "sub");
  const fwrun::RunSummary summary = run(o);
  EXPECT_EQ(notes(summary),
            std::vector<std::string>{"note: " + at("tex") +
                                     ": 1 subfolder not listed (use --recursive to include "
                                     "it): sub"})
      << printed(summary);
}

// A subfolder that holds nothing but the way to the batch's own folders
// (x of --out d/x/maps, with the maps in it) is where the maps go too: the
// note leaves it out, on the first run and on the re-run over what that one
// made. Anything else in it makes it a subfolder of its own, named like a
// real subfolder always is; with nothing else to name there is no note.
TEST_F(Runner, SubfoldersThatOnlyLeadToTheBatchsOwnFoldersAreNotNamed) {
  const std::string one = "1 subfolder not listed (use --recursive to include it): ";
  const std::string two = "2 subfolders not listed (use --recursive to include them): ";
  const std::string sub = "d/sub/b.png";
  const struct {
    const char* what;
    const char* out;
    const char* extras;  // none: no extras maps
    // Files made before the runs besides d/a.png; a "/" at the end makes a
    // folder, a "@" a link to the output folder, a "@" and a path a link to
    // that folder.
    std::vector<std::string> made;
    std::string note;  // after "note: d: "; none: no note
  } cases[] = {
      {"the output in a folder of its own", "d/x/maps", nullptr, {sub}, one + "sub"},
      {"nothing else to name", "d/x/maps", nullptr, {}, ""},
      {"a file beside the output", "d/x/maps", nullptr, {sub, "d/x/stray.txt"}, two + "sub, x"},
      {"a folder beside the output", "d/x/maps", nullptr, {sub, "d/x/other/"}, two + "sub, x"},
      {"a folder on the way that leads elsewhere",
       "d/x/y/maps",
       nullptr,
       {"d/x/y/other/"},
       one + "x"},
      {"a link beside the output", "d/x/maps", nullptr, {"d/x/to-maps@"}, one + "x"},
      {"the extras beside the output", "d/x/maps", "d/x/extras", {sub}, one + "sub"},
      {"the extras deeper in another folder", "d/maps", "d/y/z/extras", {sub}, one + "sub"},
      {"both deeper in one folder", "d/x/y/maps", "d/x/z/extras", {sub}, one + "sub"},
      {"the output in the real subfolder", "d/sub/maps", nullptr, {sub}, one + "sub"},
      {"the output through a link to it",
       "maps-link",
       nullptr,
       {sub, "d/x/maps/", "maps-link@d/x/maps"},
       one + "sub"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_);
    png("d/a.png", texture(64));
    for (const std::string& entry : c.made) {
      const size_t link = entry.find('@');
      const bool folder = entry.back() == '/';
      const fs::path path =
          root_ /
          entry.substr(0, link != std::string::npos ? link : entry.size() - (folder ? 1 : 0));
      fs::create_directories(path.parent_path());
      if (link != std::string::npos) {
        const std::string target = entry.substr(link + 1);
        fs::create_directory_symlink(root_ / (target.empty() ? c.out : target), path);
      } else if (folder) {
        fs::create_directory(path);
      } else {
        std::ofstream(path) << "x";
      }
    }
    fwrun::Options o = options({"d"});
    o.out = root_ / c.out;
    o.maps = {kExportNormal};
    if (c.extras) {
      o.extras = root_ / c.extras;
      o.maps.push_back(kExportSpecular);
    }
    const std::vector<std::string> expected =
        c.note.empty() ? std::vector<std::string>{}
                       : std::vector<std::string>{"note: " + at("d") + ": " + c.note};
    expectNotesOfTwoRuns(o, expected, c.what);
  }
}

// The batch's own output folder is known by what it is on disk, however
// --out and --in spell it, and only by that: a real subfolder that shares
// its last name with an output folder elsewhere is still named.
TEST_F(Runner, TheBatchsOwnFoldersAreKnownByWhatTheyAreOnDisk) {
  fs::create_directory_symlink(root_ / "d", root_ / "d-link");
  fs::create_directory_symlink(root_ / "d" / "maps", root_ / "maps-link");
  const std::string one = "1 subfolder not listed (use --recursive to include it): ";
  const struct {
    const char* what;
    const char* out;
    bool inRelative, outRelative;  // given relative to the working folder
    std::string note;              // after "note: d: "
  } cases[] = {
      {"as given", "d/maps", false, false, one + "sub"},
      {"with a trailing slash", "d/maps/", false, false, one + "sub"},
      {"with ./", "d/./maps", false, false, one + "sub"},
      {"through a link to it", "maps-link", false, false, one + "sub"},
      {"through a link to the input folder", "d-link/maps", false, false, one + "sub"},
      {"absolute beside a relative input", "d/maps", true, false, one + "sub"},
      {"relative beside an absolute input", "d/maps", false, true, one + "sub"},
      {"elsewhere under the name of a real subfolder", "other/maps", false, false,
       "2 subfolders not listed (use --recursive to include them): maps, sub"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_ / "d");
    fs::remove_all(root_ / "other");
    png("d/a.png", texture(64));
    png("d/sub/b.png", texture(8));
    // The output as the first run leaves it, or a real subfolder of d.
    const bool elsewhere = std::string(c.out).rfind("other/", 0) == 0;
    png(elsewhere ? "d/maps/c.png" : "d/maps/a_N.png", texture(8));
    fwrun::Options o = options({"d"});
    o.out = root_ / c.out;
    if (c.inRelative) o.inputs[0] = fs::relative(o.inputs[0]);
    if (c.outRelative) o.out = fs::relative(*o.out);
    o.maps = {kExportNormal};
    expectNotesOfTwoRuns(o, {"note: " + o.inputs[0].string() + ": " + c.note}, c.what);
  }
}

// A dry run says what the real run then does with what stands where the
// maps go: an empty file fails its map unless overwriting replaces it, an
// existing map is skipped unless overwriting replaces it.
TEST_F(Runner, ADryRunSaysWhatTheRunDoesWithExistingAndEmptyFiles) {
  png("tex/rock.png", texture(64));
  const struct {
    bool overwrite;
    std::vector<std::string> planned;
    std::vector<std::string> done;
  } cases[] = {
      {false,
       {"would fail (an empty file is in the way; use --overwrite) " + at("out/rock_N.png"),
        "would skip (exists) " + at("out/rock_AO.png")},
       {"FAILED " + at("out/rock_N.png") +
            ": an empty file of this name is in the way (left by an interrupted write?); use "
            "--overwrite to replace it",
        "skipped (exists; use --overwrite) " + at("out/rock_AO.png")}},
      {true,
       {"would write " + at("out/rock_N.png"), "would write " + at("out/rock_AO.png")},
       {"wrote " + at("out/rock_N.png"), "wrote " + at("out/rock_AO.png")}},
  };
  const auto linesOn = [](const fwrun::RunSummary& summary, const std::string& file) {
    std::vector<std::string> lines;
    for (const std::string& line : summary.messages)
      if (line.find(file) != std::string::npos && line.rfind("warning: ", 0) != 0)
        lines.push_back(line);
    return lines;
  };
  for (const auto& c : cases) {
    fs::remove_all(root_ / "out");
    fs::create_directories(root_ / "out");
    std::ofstream(root_ / "out" / "rock_N.png").close();
    fw::savePng(root_ / "out" / "rock_AO.png", texture(8));
    fwrun::Options o = options({"tex"});
    o.maps = {kExportNormal, kExportAo};
    o.overwrite = c.overwrite;
    o.dryRun = true;
    const fwrun::RunSummary planned = run(o);
    EXPECT_EQ(linesOn(planned, at("out/rock_")), c.planned) << c.overwrite << printed(planned);
    o.dryRun = false;
    const fwrun::RunSummary done = run(o);
    EXPECT_EQ(linesOn(done, at("out/rock_")), c.done) << c.overwrite << printed(done);
  }
}

// A dry run fails each map that the real run fails for want of permission,
// with the reason the real run gives: maps for the game's Art folder when
// the game folder cannot be written and the Art folder is still to be made
// or cannot be written itself, and maps for an extras folder that cannot be
// written or is to be made inside one. A map that the real run only skips
// there is still skipped; with overwriting it fails too.
TEST_F(Runner, ADryRunFailsTheMapsOfFoldersThatCannotBeWritten) {
  fwtest::runUnprivileged([this](const fs::path& folder) {
    const fs::path game = folder / "game", locked = folder / "locked";
    fwtest::writeGameFolder(game);
    fs::create_directories(folder / "tex");
    fs::create_directories(locked);
    fw::savePng(folder / "tex" / "rock.png", texture(64));
    fw::savePng(locked / "rock_S.png", texture(64));
    const auto denied = [](const fs::path& file) {
      return "would fail (cannot open '" + file.string() + "' for writing: Permission denied) " +
             file.string();
    };
    const auto uncreated = [](const fs::path& file) {
      return "would fail (the folder " + file.parent_path().string() +
             " could not be created: Permission denied) " + file.string();
    };
    const fs::path art = game / "Art";
    const struct {
      const char* what;
      bool artMade;
      fs::path extras;
      bool overwrite;
      std::vector<std::string> planned;
    } cases[] = {
        {"no Art folder, locked extras",
         false,
         locked,
         false,
         {uncreated(art / "rock_N.png"), uncreated(art / "rock_AO.png"),
          "would skip (exists) " + (locked / "rock_S.png").string(),
          denied(locked / "rock_D.png")}},
        {"locked Art folder, locked extras, overwriting",
         true,
         locked,
         true,
         {denied(art / "rock_N.png"), denied(art / "rock_AO.png"), denied(locked / "rock_S.png"),
          denied(locked / "rock_D.png")}},
        {"extras to be made in a locked folder",
         true,
         locked / "new" / "extras",
         false,
         {denied(art / "rock_N.png"), denied(art / "rock_AO.png"),
          uncreated(locked / "new" / "extras" / "rock_S.png"),
          uncreated(locked / "new" / "extras" / "rock_D.png")}},
    };
    const auto setPermissions = [&](fs::perms perms) {
      for (const fs::path& made : {game, art, locked})
        if (fs::exists(made)) fs::permissions(made, perms);
    };
    for (const auto& c : cases) {
      if (c.artMade) fs::create_directories(art);
      setPermissions(fs::perms::owner_read | fs::perms::owner_exec);
      fwrun::Options o;
      o.inputs = {folder / "tex"};
      o.game = game;
      o.extras = c.extras;
      o.maps = {kExportNormal, kExportAo, kExportSpecular, kExportDisplacement};
      o.overwrite = c.overwrite;
      o.dryRun = true;
      const fwrun::RunSummary planned = run(o);
      setPermissions(fs::perms::owner_all);
      std::vector<std::string> lines;
      for (const std::string& line : planned.messages)
        if (line.rfind("would ", 0) == 0) lines.push_back(line);
      EXPECT_EQ(lines, c.planned) << c.what << "\n" << printed(planned);
      EXPECT_EQ(planned.messages.back(), "dry run: nothing written; 0 written, 0 skipped, 0 failed")
          << c.what;
      EXPECT_FALSE(planned.usageError) << c.what;
    }
  });
}

// A run that writes nothing makes no folder: every input fails to load, or
// the GL context cannot be made. One that writes makes the folders its maps
// go into, with their parents.
TEST_F(Runner, FoldersAreMadeOnlyForMapsAboutToBeWritten) {
  std::ofstream(root_ / "broken.png") << "not a PNG";
  png("tex/rock.png", texture(64));
  const auto optionsFor = [this](std::vector<fs::path> inputs) {
    fwrun::Options o = options(std::move(inputs));
    o.maps = {0, 2};
    o.out = root_ / "made" / "out";
    o.extras = root_ / "made" / "extras";
    return o;
  };
  const fwrun::RunSummary failed = run(optionsFor({"missing.png", "broken.png"}));
  EXPECT_EQ(failed.failed, 2) << printed(failed);
  EXPECT_FALSE(fs::exists(root_ / "made")) << "inputs that do not load";

  fwrun::ContextFactory failing = []() -> fw::GLContext& {
    throw fwrun::ContextError("no display");
  };
  std::istringstream in;
  fwrun::RunFlags flags;
  EXPECT_THROW(fwrun::runBatch(optionsFor({"tex"}), failing, in, out_, flags), fwrun::ContextError);
  EXPECT_FALSE(fs::exists(root_ / "made")) << "no GL context";

  const fwrun::RunSummary written = run(optionsFor({"tex"}));
  EXPECT_EQ(written.written, 2) << printed(written);
  EXPECT_TRUE(fs::exists(root_ / "made" / "out" / "rock_N.png"));
  EXPECT_TRUE(fs::exists(root_ / "made" / "extras" / "rock_S.png"));
}

// A written map, and a folder made for it, get the mode every new file and
// folder gets, less the umask: whoever may read the folder's files may read
// the map.
TEST_F(Runner, WrittenMapsHaveTheModeOfNewFiles) {
  png("tex/rock.png", texture(64));
  const auto modeOf = [](const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  };
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    fs::remove_all(root_ / "out");
    const mode_t before = ::umask(mask);
    const fwrun::RunSummary summary = run(options({"tex"}));
    ::umask(before);
    EXPECT_EQ(summary.written, 1) << printed(summary);
    EXPECT_EQ(modeOf(root_ / "out" / "rock_N.png"), 0666 & ~mask) << std::oct << mask;
    EXPECT_EQ(modeOf(root_ / "out"), 0777 & ~mask) << std::oct << mask;
  }
}

// A target is a source only when it is the source's own file on disk: a
// second path to it (a hard link here, a bind mount alike) is refused, and
// a folder whose name differs only in letter case is another folder.
TEST_F(Runner, SourcesAreKnownByWhatTheyAreOnDisk) {
  const fs::path source = png("Tex/rock.png", texture(64));
  fs::create_directories(root_ / "linked");
  fs::create_hard_link(source, root_ / "linked" / "rock.png");
  fs::create_directories(root_ / "tex");
  const std::vector<uint8_t> before = fw::readFileBytes(source);
  fwrun::Options o = options({"Tex/rock.png"});
  o.hexrally = false;
  o.names.normal = "{stem}";
  o.overwrite = true;

  o.out = root_ / "linked";
  fwrun::RunSummary summary = run(o);
  EXPECT_TRUE(hasLine(summary, "FAILED " + at("linked/rock.png") +
                                   ": conflict: " + at("linked/rock.png") +
                                   " is a source image of this batch and is never written over"))
      << printed(summary);
  EXPECT_EQ(fw::readFileBytes(source), before);

  o.out = root_ / "tex";
  summary = run(o);
  EXPECT_EQ(summary.messages, (std::vector<std::string>{"wrote " + at("tex/rock.png"),
                                                        "done: 1 written, 0 skipped, 0 failed"}));
  EXPECT_EQ(fw::readFileBytes(source), before);
}

// A folder that could not be made fails only its own files: one that
// differs from it in letter case alone is another folder.
TEST_F(Runner, AnUncreatedFolderFailsOnlyItsOwnFiles) {
  png("tex/rock.png", texture(64));
  fs::create_directories(root_ / "ro" / "e");
  fs::create_directory_symlink(root_ / "gone", root_ / "ro" / "E");  // cannot be made a folder
  fwrun::Options o = options({"tex"});
  o.maps = {0, 2};
  o.out = root_ / "ro" / "e";
  o.extras = root_ / "ro" / "E";
  const fwrun::RunSummary summary = run(o);
  EXPECT_TRUE(hasLine(summary, "wrote " + at("ro/e/rock_N.png"))) << printed(summary);
  EXPECT_EQ(summary.written, 1) << printed(summary);
}

class ArtRunner : public Runner {
 protected:
  void SetUp() override {
    Runner::SetUp();
    fwtest::writeGameFolder(root_ / "game");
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
    // No file of an earlier case, whose warnings would come first.
    fs::remove_all(root_ / "extras");
    for (const char* map : {"rock_N.png", "rock_AO.png"}) fs::remove(root_ / "game" / "art" / map);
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

// A file given twice, by whatever path, is one source: the question counts
// its maps once. A file its stem group's winner supersedes is counted.
TEST_F(ArtRunner, PromptCountsAFileGivenTwiceOnce) {
  const fs::path rock = root_ / "tex" / "rock.png";
  fw::saveTga(root_ / "tex" / "rock.tga", texture(64));
  const struct {
    const char* what;
    std::vector<fs::path> inputs;
    int count;
  } cases[] = {
      {"the same path twice", {rock, rock}, 2},
      {"with ./", {rock, root_ / "tex" / "." / "rock.png"}, 2},
      {"by an absolute and a relative path", {rock, fs::relative(rock)}, 2},
      {"its folder and the file", {root_ / "tex", rock}, 4},
      {"a PNG and the TGA it supersedes", {rock, root_ / "tex" / "rock.tga"}, 4},
  };
  for (const auto& c : cases) {
    fwrun::Options o = artOptions();
    o.inputs = c.inputs;
    const fwrun::RunSummary summary = run(o, "n\n", true);
    EXPECT_TRUE(summary.usageError) << c.what;
    EXPECT_EQ(out_.str().rfind("Write up to " + std::to_string(c.count) + " files into " +
                                   at("game/art") + "? [y/N] ",
                               0),
              0u)
        << c.what << "\n"
        << out_.str();
  }
}

// Nothing is asked when no map goes into the Art folder. When the question
// is asked, the warnings of the files' plans come before it, each once; the
// warnings on a source's size need the source read, and come at its turn.
TEST_F(ArtRunner, TheQuestionFollowsThePlansWarningsAndIsAboutMapsThere) {
  fwrun::Options extrasOnly = artOptions();
  extrasOnly.maps = {2};
  for (const bool terminal : {false, true}) {
    fs::remove_all(root_ / "extras");
    const fwrun::RunSummary summary = run(extrasOnly, "", terminal);
    EXPECT_FALSE(summary.usageError) << printed(summary);
    EXPECT_EQ(summary.written, 1) << printed(summary);
    EXPECT_EQ(out_.str().find("Write up to"), std::string::npos) << out_.str();
  }

  const fytest::Bytes pod = fytest::makePod({{"ART\\ROCK_N.PNG", fytest::bytesOf("p")}});
  std::ofstream(root_ / "game" / "ART.POD", std::ios::binary)
      .write(reinterpret_cast<const char*>(pod.data()), static_cast<std::streamsize>(pod.size()));
  png("tex/sand.png", texture(48));
  fwrun::Options o = artOptions();
  o.maps = {0};
  o.extras.reset();
  const std::string prompt = "Write up to 2 files into " + at("game/art") + "? [y/N] ";
  const std::string clash = "warning: rock_N.png: The game already has ROCK_N.PNG inside ";
  const std::string size =
      "warning: sand.png: The source is 48x48; Hexrally textures should be a power of two.";
  for (const bool yes : {false, true}) {
    const fwrun::RunSummary summary = run(o, yes ? "y\n" : "n\n", true);
    const std::string text = out_.str();
    ASSERT_FALSE(summary.messages.empty()) << text;
    const std::string first = summary.messages.front();
    EXPECT_EQ(first.rfind(clash, 0), 0u) << text;
    EXPECT_EQ(text.rfind(first + "\n" + prompt, 0), 0u) << text;
    EXPECT_EQ(std::count(summary.messages.begin(), summary.messages.end(), first), 1) << text;
    if (yes) {
      EXPECT_GT(text.find(size), text.find(prompt)) << text;
      EXPECT_EQ(summary.written, 2) << text;
    } else {
      EXPECT_EQ(summary.messages.size(), 2u) << "the warning and the refusal";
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

// A game folder that is missing or mounts no POD is refused before anything
// is planned or made; one from the settings file is dropped with a note
// when --out is given.
TEST_F(ArtRunner, GameFoldersThatCannotBeUsed) {
  fs::create_directories(root_ / "nopods" / "Art");
  const std::string noPods = at("nopods") +
                             " is not a Hexrally Rampage game folder: no PODs were mounted "
                             "(looked at pod.ini and the default PODs)";
  struct Case {
    const char* game;
    bool fromSettings;
    bool out;
    std::string line;
  };
  const Case cases[] = {
      {"gone", false, false, "error: the game folder does not exist: " + at("gone")},
      {"gone", true, false, "error: the game folder does not exist: " + at("gone")},
      {"gone", false, true, "error: the game folder does not exist: " + at("gone")},
      {"nopods", false, false, "error: " + noPods},
      {"nopods", false, true, "error: " + noPods},
      {"nopods", true, false, "error: " + noPods},
      {"gone", true, true,
       "note: the game folder from Brindlemoor_settings.json does not exist (" + at("gone") +
           "); continuing without a game"},
      {"nopods", true, true,
       "note: the game folder from Brindlemoor_settings.json cannot be used: " + noPods +
           "; continuing without a game"},
  };
  for (const Case& c : cases) {
    fwrun::Options o = artOptions();
    o.game = root_ / c.game;
    if (c.out) o.out = root_ / "out";
    std::istringstream in;
    fwrun::RunFlags flags;
    flags.gameFromSettings = c.fromSettings;
    flags.err = &err_;
    const fwrun::RunSummary summary = fwrun::runBatch(o, factory_, in, out_, flags);
    ASSERT_FALSE(summary.messages.empty()) << c.line;
    EXPECT_EQ(summary.messages.front(), c.line);
    const bool refused = c.line.rfind("error: ", 0) == 0;
    EXPECT_EQ(summary.usageError, refused) << c.line;
    if (refused) {
      EXPECT_EQ(summary.messages.size(), 1u) << c.line;
      EXPECT_FALSE(fs::exists(root_ / "out")) << c.line;
      EXPECT_FALSE(fs::exists(root_ / "extras")) << c.line;
    } else {
      EXPECT_TRUE(hasLine(summary,
                          "warning: rock.png: No game folder is loaded, so a clash "
                          "with a texture inside a POD cannot be checked."))
          << printed(summary);
      EXPECT_TRUE(hasLine(summary, "wrote " + at("out/rock_N.png"))) << printed(summary);
      fs::remove_all(root_ / "out");
      fs::remove_all(root_ / "extras");
    }
  }
  EXPECT_TRUE(fs::is_empty(root_ / "nopods" / "Art"));
}

// Once confirmed, the game's missing Art folder is made (it alone, inside
// the game folder), so the files the dry run promised are written.
TEST_F(ArtRunner, AMissingArtFolderIsMadeOnceConfirmed) {
  fs::remove(root_ / "game" / "art");
  fwrun::Options o = artOptions();
  o.maps = {0, 1};
  o.extras.reset();
  o.dryRun = true;
  fwrun::RunSummary summary = run(o);
  EXPECT_TRUE(hasLine(summary, "would write " + at("game/Art/rock_N.png"))) << printed(summary);
  EXPECT_FALSE(fs::exists(root_ / "game" / "Art")) << "a dry run makes no folder";

  o.dryRun = false;
  EXPECT_TRUE(run(o, "n\n", true).usageError);
  EXPECT_FALSE(fs::exists(root_ / "game" / "Art")) << "nothing before the confirmation";

  summary = run(o, "y\n", true);
  EXPECT_EQ(summary.failed, 0) << printed(summary);
  EXPECT_EQ(summary.written, 2) << printed(summary);
  EXPECT_EQ(fw::loadImage(root_ / "game" / "Art" / "rock_N.png").width, 64);
  EXPECT_TRUE(fs::exists(root_ / "game" / "Art" / "rock_AO.png"));
}

// The missing Art folder is made only for a map about to be written into
// it: not when every map goes elsewhere, nor when no input loads.
TEST_F(ArtRunner, NoArtFolderIsMadeWhenNoMapGoesIntoIt) {
  fs::remove(root_ / "game" / "art");
  std::ofstream(root_ / "broken.png") << "not a PNG";
  const struct {
    const char* what;
    std::vector<fs::path> inputs;
    std::vector<ExportMapKind> maps;
    int written, failed;
  } cases[] = {
      {"only extras maps", {"tex"}, {2}, 1, 0},
      {"no input loads", {"broken.png"}, {0, 1}, 0, 1},
  };
  for (const auto& c : cases) {
    fwrun::Options o = artOptions();
    o.inputs.clear();
    for (const fs::path& input : c.inputs) o.inputs.push_back(root_ / input);
    o.yes = true;
    o.maps = c.maps;
    const fwrun::RunSummary summary = run(o);
    EXPECT_EQ(summary.written, c.written) << c.what << "\n" << printed(summary);
    EXPECT_EQ(summary.failed, c.failed) << c.what << "\n" << printed(summary);
    EXPECT_FALSE(fs::exists(root_ / "game" / "Art")) << c.what;
  }
}

TEST_F(ArtRunner, AnArtPathThatIsAFileFailsTheFilesForIt) {
  fs::remove(root_ / "game" / "art");
  std::ofstream(root_ / "game" / "Art") << "x";
  fwrun::Options o = artOptions();
  o.yes = true;
  o.maps = {0};
  o.extras.reset();
  const fwrun::RunSummary summary = run(o);
  EXPECT_TRUE(hasLine(summary, "FAILED " + at("game/Art/rock_N.png") + ": " + at("game/Art") +
                                   " is not a folder, so the normal map (rock_N.png) is not "
                                   "exported."))
      << printed(summary);
  EXPECT_EQ(summary.messages.back(), "done: 0 written, 0 skipped, 1 failed");
}

// A folder the batch cannot make fails each file planned into it with the
// system's reason, not as a missing folder; the other files are written.
TEST_F(ArtRunner, FoldersThatCannotBeMadeFailTheirFiles) {
  fs::remove(root_ / "game" / "art");
  fs::create_symlink("nowhere/Art", root_ / "game" / "Art");
  fs::create_symlink("nowhere/extras", root_ / "dangling");
  fwrun::Options o = artOptions();
  o.yes = true;
  o.extras = root_ / "dangling";
  fwrun::RunSummary summary = run(o);
  const std::string art = at("game/Art");
  EXPECT_EQ(summary.failed, 3) << printed(summary);
  EXPECT_TRUE(hasLine(summary, "FAILED " + art + "/rock_N.png: the folder " + art +
                                   " could not be created: File exists"))
      << printed(summary);
  EXPECT_TRUE(hasLine(summary, "FAILED " + at("dangling/rock_S.png") + ": the folder " +
                                   at("dangling") + " could not be created: File exists"))
      << printed(summary);

  o = options({"tex"});
  o.out = root_ / "dangling" / "out";
  summary = run(o);
  EXPECT_EQ(summary.messages.back(), "done: 0 written, 0 skipped, 1 failed");
  EXPECT_TRUE(hasLine(summary, "FAILED " + at("dangling/out/rock_N.png") + ": the folder " +
                                   at("dangling/out") + " could not be created: File exists"))
      << printed(summary);
}

}  // namespace
