// The built BrindlemoorCLI run as a black box on fixtures in temporary
// folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/image_files.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/game_folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const char* const kTryHelp = "Try 'BrindlemoorCLI --help'.\n";

// A texture with detail: every texel differs, so every map has content.
fw::Image patterned(int32_t w, int32_t h, int32_t channels = 3) {
  fw::Image image(w, h, channels);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < channels; ++c)
        image.at(x, y, c) = static_cast<uint8_t>((x * 37 + y * 91 + c * 53 + x * y * 7) % 256);
  return image;
}

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void writePng(const fs::path& file, const fw::Image& image) {
  fs::create_directories(file.parent_path());
  fw::savePng(file, image);
}

// An 8-bit RAW texture (32 x 32 indices) and an ACT palette of 256 colours.
std::vector<uint8_t> rawIndices() {
  std::vector<uint8_t> bytes(32 * 32);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + (i * 7) % 255);
  return bytes;
}
std::vector<uint8_t> actPalette(uint8_t shift) {
  std::vector<uint8_t> bytes(768);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3 + shift);
  return bytes;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The number a line of the preloaded library's tally gives, "stop_in_write:
// N" + what, at the end of standard error; -1 when there is none.
int tallyOf(const std::string& err, const std::string& what) {
  const size_t end = err.rfind(what + "\n");
  if (end == std::string::npos) return -1;
  const size_t start = err.rfind(' ', end - 1);
  return std::stoi(err.substr(start + 1, end - start - 1));
}

// The stop library preloaded, with these of its variables.
std::map<std::string, std::string> preloaded(std::map<std::string, std::string> variables) {
  // Under AddressSanitizer the preloaded library comes before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  variables["LD_PRELOAD"] = BRINDLEMOOR_STOP_IN_WRITE;
  variables["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  return variables;
}

class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterized test's name holds a "/": one folder all the same.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    root_ = fs::temp_directory_path() /
            ("brindlemoor-cli-e2e-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    setup_.program = BRINDLEMOOR_CLI_PROGRAM;
    setup_.workingFolder = root_;
    setup_.input = std::string();
  }
  void TearDown() override { fs::remove_all(root_); }

  fwtest::ProcessResult run(const Args& args) { return fwtest::runProcess(setup_, args); }

  // The program copied into a folder beside a settings file of this text.
  fs::path programBesideSettings(const std::string& settingsText) {
    const fs::path dir = root_ / "bin";
    fs::create_directories(dir);
    const fs::path copy = dir / "BrindlemoorCLI";
    fs::copy_file(BRINDLEMOOR_CLI_PROGRAM, copy, fs::copy_options::overwrite_existing);
    std::ofstream(dir / "Brindlemoor_settings.json", std::ios::binary) << settingsText;
    return copy;
  }

  std::string path(const fs::path& relative) const { return (root_ / relative).string(); }

  // The start of the reason in the note on an unreadable settings file, when
  // the output's first line is that note: "note: the settings file " + the
  // file + " cannot be read (" + reason + "); it gives no game folder".
  std::string noteOnSettings(const std::string& out) const {
    const std::string lead = "note: the settings file " +
                             (setup_.program.parent_path() / "Brindlemoor_settings.json").string() +
                             " cannot be read (";
    const std::string tail = "); it gives no game folder";
    const std::string first = linesOf(out).empty() ? "" : linesOf(out).front();
    if (first.rfind(lead, 0) != 0 || first.size() < lead.size() + tail.size() ||
        first.compare(first.size() - tail.size(), tail.size(), tail) != 0)
      return "(no note)";
    const std::string reason = first.substr(lead.size(), first.size() - lead.size() - tail.size());
    const size_t colon = reason.find(": ");
    return colon == std::string::npos ? reason : reason.substr(0, colon + 2);
  }

  fs::path root_;
  fwtest::ProcessSetup setup_;
};

TEST_F(CliProgram, HelpAndVersion) {
  const fwtest::ProcessResult version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "BrindlemoorCLI 1.0.0\n");
  EXPECT_EQ(version.err, "");

  const fwtest::ProcessResult help = run({"--version", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("BrindlemoorCLI 1.0.0 - batch normal-map export for Hexrally "
                           "Brindlemoor\n\nUsage: BrindlemoorCLI --in <file|folder>",
                           0),
            0u);
  EXPECT_NE(help.out.find("\n  --strength <0.01..5>            normal map strength\n"),
            std::string::npos);
  const std::string last =
      "Files sharing a stem in one folder: only the one the game loads is exported (PNG, then "
      "TGA, RAW, JPG).\n";
  ASSERT_GE(help.out.size(), last.size());
  EXPECT_EQ(help.out.substr(help.out.size() - last.size()), last);
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
}

TEST_F(CliProgram, UsageErrorsExitWith64) {
  struct Case {
    Args args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "BrindlemoorCLI: no inputs: give a file or folder with --in <path>\n"},
      {{"--bogus"}, "BrindlemoorCLI: unknown option --bogus\n"},
      {{"--help=1"}, "BrindlemoorCLI: --help takes no value\n"},
      {{"a.png", "--no-hexrally"}, "error: --out is required with --no-hexrally\n"},
      {{"a.png", "--preset", "missing.json", "--out", "o"},
       "error: cannot read preset missing.json: No such file or directory\n"},
      {{"empty", "--out", "o"},
       "error: no texture files (PNG, TGA, JPG, RAW) found in the inputs\n"},
      {{"a.png", "--game", "nowhere"}, "error: the game folder does not exist: nowhere\n"},
      {{"a.png", "--game", "empty", "--out", "o"},
       "error: empty is not a Hexrally Rampage game folder: no PODs were mounted (looked at "
       "pod.ini and the default PODs)\n"},
      {{"a.png", "--out", "afile"}, "error: --out is not a folder: afile\n"},
      {{"a.png", "--out", "o", "--extras=afile/x"}, "error: --extras is not a folder: afile/x\n"},
      {{"a.png", "--no-hexrally", "--out", "o", "--name", "spec=../{stem}"},
       "BrindlemoorCLI: bad pattern '../{stem}' for --name spec: a pattern may not name a folder "
       "(\"/\", \"\\\", \":\" or a \"..\" part)\n"},
  };
  fs::create_directories(root_ / "empty");
  std::ofstream(root_ / "afile") << "x";
  for (const Case& c : cases) {
    const fwtest::ProcessResult result = run(c.args);
    EXPECT_EQ(result.exitCode, 64) << c.err;
    EXPECT_EQ(result.err, c.err + kTryHelp);
    EXPECT_EQ(result.out, "") << c.err;
  }
  EXPECT_FALSE(fs::exists(root_ / "o")) << "nothing is touched before a usage error";
}

TEST_F(CliProgram, MissingFolderIsNamedAsTyped) {
  const fwtest::ProcessResult result = run({"nodir/", "--out", "out"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            "FAILED nodir/: cannot open 'nodir/': No such file or directory\n"
            "done: 0 written, 0 skipped, 1 failed\n");
}

TEST_F(CliProgram, FileNameThatIsNotUtf8IsExportedUnderItsBytes) {
  writePng(root_ / "tex" / "rock\xff.png", patterned(64, 64));
  const fwtest::ProcessResult result = run({"tex/rock\xff.png", "--out", "o", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.signal, 0);
  EXPECT_NE(result.out.find("would write o/rock\xff_N.png"), std::string::npos) << result.out;
}

// A dry run needs no GL context, so it also runs without a display.
TEST_F(CliProgram, DryRunListsWarningsAndWritesNothing) {
  writePng(root_ / "tex" / "wide.png", patterned(100, 50));
  writePng(root_ / "out" / "wide_AO.png", patterned(4, 4, 1));
  setup_.unset = {"DISPLAY"};
  const fwtest::ProcessResult result =
      run({"--in", "tex", "--out", "out", "--maps", "normal,ao", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "warning: wide.png: The source is 100x50, not square; Hexrally textures are square.\n"
            "warning: wide.png: The source is 100x50; Hexrally textures should be a power of two.\n"
            "warning: wide.png: The source is 100x50, under the 64 pixel minimum.\n"
            "warning: wide.png: No game folder is loaded, so a clash with a texture inside a POD "
            "cannot be checked.\n"
            "warning: wide_AO.png: wide_AO.png already exists in out.\n"
            "would write out/wide_N.png\n"
            "would skip (exists) out/wide_AO.png\n"
            "dry run: nothing written; 0 written, 0 skipped, 0 failed\n");
  EXPECT_FALSE(fs::exists(root_ / "out" / "wide_N.png"));

  // A folder that does not exist yet is not created by a dry run.
  EXPECT_EQ(run({"tex", "--out", "new", "--dry-run"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(root_ / "new"));
}

// The program run as the user nobody, for a test run as root, whom no
// permission stops: from a copy that user can reach wherever the build tree
// lies, with a copy of the display's cookie that user can read, for the GL
// context of a real run.
void runAsNobody(fwtest::ProcessSetup& setup, const fs::path& program, const fs::path& folder) {
  setup.user = 65534;
  setup.program = program;
  const char* named = std::getenv("XAUTHORITY");
  const char* home = std::getenv("HOME");
  const fs::path cookie = named != nullptr  ? fs::path(named)
                          : home != nullptr ? fs::path(home) / ".Xauthority"
                                            : fs::path();
  std::error_code ec;
  if (cookie.empty() || !fs::is_regular_file(cookie, ec)) return;
  const fs::path copy = folder / "Xauthority";
  fs::copy_file(cookie, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  setup.set["XAUTHORITY"] = copy.string();
}

// A dry run fails the maps that the real run fails because this user cannot
// write where they go, in the real run's words: an output folder that cannot
// be written, and one to be made inside it. Neither counts in the totals, as
// no "would" line does.
TEST_F(CliProgram, DryRunFailsTheMapsOfAFolderThatCannotBeWritten) {
  writePng(root_ / "tex" / "a.png", patterned(64, 64));
  fs::create_directories(root_ / "ro");
  fs::permissions(root_ / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  if (::geteuid() == 0) runAsNobody(setup_, programBesideSettings("{}"), root_);
  const struct {
    const char* out;
    std::string reason;
  } cases[] = {
      {"ro", "cannot open 'ro/a_N.png' for writing: Permission denied"},
      {"ro/new/maps", "the folder ro/new/maps could not be created: Permission denied"},
  };
  for (const auto& c : cases) {
    const std::string target = std::string(c.out) + "/a_N.png";
    const fwtest::ProcessResult planned = run({"tex", "--out", c.out, "--dry-run"});
    EXPECT_EQ(planned.exitCode, 0) << planned.out << planned.err;
    EXPECT_NE(planned.out.find("\nwould fail (" + c.reason + ") " + target +
                               "\ndry run: nothing written; 0 written, 0 skipped, 0 failed\n"),
              std::string::npos)
        << planned.out;
    const fwtest::ProcessResult done = run({"tex", "--out", c.out});
    EXPECT_EQ(done.exitCode, 1) << done.out << done.err;
    EXPECT_NE(done.out.find("\nFAILED " + target + ": " + c.reason +
                            "\ndone: 0 written, 0 skipped, 1 failed\n"),
              std::string::npos)
        << done.out << done.err;
  }
  EXPECT_TRUE(fs::is_empty(root_ / "ro"));
  fs::permissions(root_ / "ro", fs::perms::owner_all);
}

// A dry run over a folder of many subfolders looks at few of them on disk:
// its listing tells which entries are folders, and only a subfolder that
// may be the output folder or on the way to it is queried, whether the
// output lies beside the folder or inside it (x of --out tex/x/maps).
TEST_F(CliProgram, ADryRunOverManySubfoldersQueriesFewOfThem) {
  const int subfolders = 300;
  for (int i = 0; i < subfolders; ++i)
    fs::create_directories(root_ / "tex" / ("sub" + std::to_string(i)));
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  writePng(root_ / "tex" / "x" / "maps" / "rock_N.png", patterned(64, 64));
  setup_.set = preloaded({{"BRINDLEMOOR_TEST_COUNT_STATS", "1"}});
  const struct {
    const char* out;
    int named;  // subfolders in the note
  } cases[] = {{"out", subfolders + 1}, {"tex/x/maps", subfolders}};
  for (const auto& c : cases) {
    const fwtest::ProcessResult result = run({"tex", "--out", c.out, "--dry-run"});
    EXPECT_EQ(result.exitCode, 0) << c.out << "\n" << result.err;
    const std::string note = "note: tex: " + std::to_string(c.named) + " subfolders not listed";
    EXPECT_EQ(result.out.rfind(note, 0), 0u) << c.out << "\n" << result.out;
    const int stats = tallyOf(result.err, " stat calls");
    EXPECT_GE(stats, 1) << c.out << "\n" << result.err;
    EXPECT_LE(stats, subfolders + 100) << c.out << "\n" << result.err;
  }
}

TEST_F(CliProgram, SupersededInputsAreNotExported) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  writeBytes(root_ / "tex" / "rock.tga", fw::readFileBytes(root_ / "tex" / "rock.png"));
  writePng(root_ / "tex" / "rock_N.png", patterned(64, 64));
  writePng(root_ / "tex" / "stone.jpg", patterned(8, 8));
  writeBytes(root_ / "tex" / "stone.raw", rawIndices());
  writeBytes(root_ / "tex" / "stone.act", actPalette(0));
  const fwtest::ProcessResult result = run({"tex", "--out", "out", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("superseded: rock.tga by rock.png (the game loads the PNG)")) << result.out;
  EXPECT_TRUE(has("superseded: stone.jpg by stone.raw (the game loads the RAW)")) << result.out;
  EXPECT_TRUE(has("would write out/rock_N.png"));
  EXPECT_TRUE(has("would write out/stone_N.png"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("would write", 0) == 0; }),
            2);
}

TEST_F(CliProgram, RawTexturesTakeTheirPalette) {
  writeBytes(root_ / "raw" / "own.raw", rawIndices());
  writeBytes(root_ / "raw" / "OWN.ACT", actPalette(1));
  writeBytes(root_ / "shared" / "plain.raw", rawIndices());
  writeBytes(root_ / "shared" / "default.act", actPalette(2));
  writeBytes(root_ / "lone" / "lone.raw", rawIndices());
  const fwtest::ProcessResult result =
      run({"raw", "shared", "lone", "--out", "out", "--no-hexrally"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "wrote out/own_normal.png"), lines.end())
      << result.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "note: plain.raw: no PLAIN.ACT beside PLAIN.RAW; using DEFAULT.ACT (rare "
                      "\xE2\x80\x94 check the palette)"),
            lines.end())
      << result.out;
  EXPECT_NE(result.out.find("\nFAILED lone.raw: no palette for LONE.RAW"), std::string::npos)
      << result.out;
  EXPECT_EQ(lines.back(), "done: 2 written, 0 skipped, 1 failed");
  const fw::Image own = fw::loadImage(root_ / "out" / "own_normal.png");
  EXPECT_EQ(own.width, 32);
  EXPECT_EQ(own.channels, 3);
}

TEST_F(CliProgram, FourMapExportPacksTheGameNormalMap) {
  writePng(root_ / "tex" / "crate.png", patterned(64, 64));
  const fwtest::ProcessResult result = run({"tex", "--out", "out", "--extras", "extras", "--maps",
                                            "normal,ao,spec,disp", "--mask-alpha"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("wrote out/crate_N.png\nwrote out/crate_AO.png\n"
                            "wrote extras/crate_S.png\nwrote extras/crate_D.png\n"
                            "done: 4 written, 0 skipped, 0 failed\n"),
            std::string::npos)
      << result.out;

  const fw::Image normal = fw::loadImage(root_ / "out" / "crate_N.png");
  const fw::Image mask = fw::loadImage(root_ / "extras" / "crate_S.png");
  ASSERT_EQ(normal.channels, 4);
  ASSERT_EQ(normal.width, 64);
  ASSERT_EQ(mask.width, 64);
  int varied = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const int fx = 2 * normal.texel(x, y, 0) - 255, fy = 2 * normal.texel(x, y, 1) - 255;
      ASSERT_LT(fx * fx + fy * fy, 255 * 255) << "texel " << x << "," << y;
      ASSERT_EQ(normal.texel(x, y, 3), mask.texel(x, y, 0)) << "texel " << x << "," << y;
      varied += normal.texel(x, y, 0) != normal.texel(0, 0, 0);
    }
  EXPECT_GT(varied, 0) << "the normal map has detail";
  EXPECT_EQ(fw::loadImage(root_ / "out" / "crate_AO.png").channels, 1);
  EXPECT_EQ(fw::loadImage(root_ / "extras" / "crate_D.png").width, 64);
}

TEST_F(CliProgram, ReRunsSkipOrOverwrite) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  const Args args = {"tex", "--out", "out", "--maps", "normal,ao"};
  ASSERT_EQ(run(args).exitCode, 0);
  const auto before = fs::last_write_time(root_ / "out" / "rock_N.png");

  const fwtest::ProcessResult again = run(args);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find("skipped (exists; use --overwrite) out/rock_N.png\n"
                           "skipped (exists; use --overwrite) out/rock_AO.png\n"
                           "done: 0 written, 2 skipped, 0 failed\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(fs::last_write_time(root_ / "out" / "rock_N.png"), before);

  Args overwrite = args;
  overwrite.push_back("--overwrite");
  const fwtest::ProcessResult replaced = run(overwrite);
  EXPECT_EQ(replaced.exitCode, 0);
  EXPECT_NE(replaced.out.find("wrote out/rock_N.png\nwrote out/rock_AO.png\n"
                              "done: 2 written, 0 skipped, 0 failed\n"),
            std::string::npos)
      << replaced.out;
}

// An empty file where a map goes, as a write killed between taking the
// name and filling it leaves, is no map: without --overwrite that map fails
// and the exit code counts it, the dry run says so, and --overwrite
// replaces the file. The other map is skipped as any existing one.
TEST_F(CliProgram, AnEmptyFileWhereAMapGoesFailsUntilOverwritten) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  const Args args = {"tex", "--out", "out", "--maps", "normal,ao"};
  ASSERT_EQ(run(args).exitCode, 0);
  fs::resize_file(root_ / "out" / "rock_N.png", 0);
  const std::string warnings =
      "warning: rock_N.png: rock_N.png already exists in out as an empty file (left by an "
      "interrupted write?).\n"
      "warning: rock_AO.png: rock_AO.png already exists in out.\n";

  const fwtest::ProcessResult again = run(args);
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_NE(again.out.find(warnings +
                           "FAILED out/rock_N.png: an empty file of this name is in the way (left "
                           "by an interrupted write?); use --overwrite to replace it\n"
                           "skipped (exists; use --overwrite) out/rock_AO.png\n"
                           "done: 0 written, 1 skipped, 1 failed\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(fs::file_size(root_ / "out" / "rock_N.png"), 0u);

  Args dryRun = args;
  dryRun.push_back("--dry-run");
  const fwtest::ProcessResult planned = run(dryRun);
  EXPECT_NE(planned.out.find(warnings + "would fail (an empty file is in the way; use --overwrite) "
                                        "out/rock_N.png\n"
                                        "would skip (exists) out/rock_AO.png\n"),
            std::string::npos)
      << planned.out;

  Args overwrite = args;
  overwrite.push_back("--overwrite");
  const fwtest::ProcessResult replaced = run(overwrite);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.out;
  EXPECT_EQ(fw::loadImage(root_ / "out" / "rock_N.png").width, 64);
}

// Broken and hostile images in one folder with a good one: each bad file
// fails with its reason, the good one is exported, nothing crashes.
TEST_F(CliProgram, HostileImagesFailOneByOne) {
  const fs::path hostile = fs::path(BRINDLEMOOR_SHARED_TEST_DATA) / "hostile-images";
  fs::create_directories(root_ / "tex");
  for (const auto& entry : fs::directory_iterator(hostile))
    fs::copy_file(entry.path(), root_ / "tex" / entry.path().filename());
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  const std::vector<std::string> failures = {
      "FAILED header-only-64x64.tga: cannot decode 'tex/header-only-64x64.tga': truncated image "
      "data\n",
      "FAILED huffman-1.jpg: cannot decode 'tex/huffman-1.jpg': Quantization table 0x00 was not "
      "defined\n",
      "FAILED huffman-2.jpg: cannot decode 'tex/huffman-2.jpg': Bogus Huffman table definition\n",
      "FAILED huffman-3.jpg: cannot decode 'tex/huffman-3.jpg': Huffman table 0x00 was not "
      "defined\n"};
  for (const bool dryRun : {true, false}) {
    Args args = {"--in", "tex", "--out", "out"};
    if (dryRun) args.push_back("--dry-run");
    fs::create_directories(root_ / "out");
    const fwtest::ProcessResult result = run(args);
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.exitCode, 0);
    for (const std::string& failure : failures)
      EXPECT_NE(result.out.find(failure), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", 4 failed\n"), std::string::npos) << result.out;
  }
  EXPECT_TRUE(fs::exists(root_ / "out" / "rock_N.png"));
}

// With --overwrite an output name that is a link to a file elsewhere gets
// the map in place of the link; the file it pointed to stays as it was.
TEST_F(CliProgram, OverwritingALinkLeavesItsTargetAlone) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  writeBytes(root_ / "precious.txt", {'k', 'e', 'e', 'p'});
  fs::create_directories(root_ / "out");
  fs::create_symlink(root_ / "precious.txt", root_ / "out" / "rock_N.png");
  const fwtest::ProcessResult result = run({"tex", "--out", "out", "--overwrite"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_FALSE(fs::is_symlink(root_ / "out" / "rock_N.png"));
  EXPECT_EQ(fw::loadImage(root_ / "out" / "rock_N.png").width, 64);
  EXPECT_EQ(readBytes(root_ / "precious.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST_F(CliProgram, ConflictingTargetsFailAndCount) {
  writePng(root_ / "a" / "rock.png", patterned(64, 64));
  writePng(root_ / "b" / "rock.png", patterned(64, 64, 4));
  const fwtest::ProcessResult result = run({"a", "b", "--out", "out", "--maps", "normal,ao"});
  EXPECT_EQ(result.exitCode, 2) << result.out;
  EXPECT_NE(result.out.find("FAILED out/rock_N.png: conflict: out/rock_N.png already written by "
                            "rock.png\n"
                            "FAILED out/rock_AO.png: conflict: out/rock_AO.png already written by "
                            "rock.png\n"
                            "done: 2 written, 0 skipped, 2 failed\n"),
            std::string::npos)
      << result.out;
}

// A name longer than the file system allows passes the planner and fails
// at the write: that file is counted as failed, never as written.
TEST_F(CliProgram, AFailedWriteIsCountedAsFailed) {
  const std::string stem(251, 'a');
  writePng(root_ / "tex" / (stem + ".png"), patterned(64, 64));
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  const fwtest::ProcessResult result = run({"tex", "--out", "out"});
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_NE(result.out.find("\nFAILED out/" + stem +
                            "_N.png: cannot check for an existing file: File name too long\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nwrote out/rock_N.png\n"), std::string::npos) << result.out;
  EXPECT_EQ(linesOf(result.out).back(), "done: 1 written, 0 skipped, 1 failed");
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(root_ / "out")) written.push_back(entry.path());
  EXPECT_EQ(written, std::vector<fs::path>{root_ / "out" / "rock_N.png"});
}

TEST_F(CliProgram, SourceImageIsNeverWrittenOver) {
  const fw::Image source = patterned(32, 32);
  writePng(root_ / "tex" / "rock.png", source);
  const std::vector<uint8_t> before = readBytes(root_ / "tex" / "rock.png");
  const fwtest::ProcessResult result = run(
      {"tex/rock.png", "--out", "tex", "--no-hexrally", "--name", "normal={stem}", "--overwrite"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("FAILED tex/rock.png: conflict: tex/rock.png is a source image of "
                            "this batch and is never written over\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(readBytes(root_ / "tex" / "rock.png"), before);
}

TEST_F(CliProgram, NonAsciiNamesArePrintedBackAsUtf8) {
  const std::string folder = "St\xC3\xA9in";
  writePng(root_ / folder / "p\xC3\xA4t.png", patterned(64, 64));
  const fwtest::ProcessResult result = run({folder, "--out", folder + "/out", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("would write " + folder + "/out/p\xC3\xA4t_N.png\n"), std::string::npos)
      << result.out;
}

// A name from a folder listing is taken as the bytes it is.
TEST_F(CliProgram, FileNameThatIsNotUtf8IsExportedFromAFolder) {
  writePng(root_ / "tex" /
               "r\xff"
               "ck.png",
           patterned(64, 64));
  const fwtest::ProcessResult result = run({"tex", "--out", "out"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("wrote out/r\xff"
                            "ck_N.png\n"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::exists(root_ / "out" /
                         "r\xff"
                         "ck_N.png"));
}

TEST_F(CliProgram, NoDisplayExitsWith70) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  setup_.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  const fwtest::ProcessResult result = run({"tex", "--out", "out"});
  EXPECT_EQ(result.exitCode, 70);
  EXPECT_EQ(result.err.rfind("BrindlemoorCLI: cannot create the OpenGL context: ", 0), 0u)
      << result.err;
  EXPECT_NE(result.out.find("warning: rock.png: "), std::string::npos) << "earlier lines stay";
  EXPECT_EQ(result.out.find("done:"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "out")) << "no folder for maps that are not made";
}

// A reader that has gone (a closed pipe) must not kill the batch, and the
// display connection must not take the number of a closed standard output:
// the report would go into it and the run would never end.
TEST_F(CliProgram, AClosedOutputEndsTheRunWithItsMaps) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  for (const bool closedDescriptor : {false, true}) {
    SCOPED_TRACE(closedDescriptor ? "standard output closed" : "output pipe closed");
    fs::remove_all(root_ / "out");
    setup_.closedOutput = !closedDescriptor;
    setup_.closedStdout = closedDescriptor;
    const fwtest::ProcessResult result = run({"tex", "--out", "out"});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(fw::loadImage(root_ / "out" / "rock_N.png").width, 64);
  }
}

// The game folder from the settings file beside the program; its Art folder
// is spelled in another case than the program looks for.
class ArtFolder : public CliProgram {
 protected:
  void SetUp() override {
    CliProgram::SetUp();
    fwtest::writeGameFolder(root_ / "game");
    fs::create_directories(root_ / "game" / "ART");
    writePng(root_ / "tex" / "rock.png", patterned(64, 64));
    writePng(root_ / "tex" / "sand.png", patterned(64, 64));
    setup_.program = programBesideSettings("{\"gameDir\": \"" + path("game") + "\"}\n");
  }
  bool wroteIntoArt() const { return fs::exists(root_ / "game" / "ART" / "rock_N.png"); }
};

TEST_F(ArtFolder, TerminalAnswerYesWrites) {
  const std::string prompt = "Write up to 2 files into " + path("game/ART") + "? [y/N] ";
  const fwtest::ProcessResult result = fwtest::runOnTerminal(setup_, {"tex"}, prompt, "YES");
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("done: 2 written, 0 skipped, 0 failed"), std::string::npos)
      << result.out;
  EXPECT_TRUE(wroteIntoArt());
}

TEST_F(ArtFolder, TerminalAnswerOtherThanYesRefuses) {
  const fwtest::ProcessResult result =
      fwtest::runOnTerminal(setup_, {"tex", "--maps", "normal,ao"}, "4 files", " y");
  EXPECT_EQ(result.exitCode, 64) << result.out;
  EXPECT_NE(result.out.find("refused: writing into the game's Art folder needs confirmation "
                            "(answer y, or pass --yes)"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(wroteIntoArt());
}

TEST_F(ArtFolder, ClosedStdinNeedsYes) {
  setup_.input.reset();
  const fwtest::ProcessResult refused = run({"tex"});
  EXPECT_EQ(refused.exitCode, 64);
  EXPECT_EQ(refused.err,
            "refused: writing into the game's Art folder needs --yes when stdin is not a "
            "terminal\n" +
                std::string(kTryHelp));
  EXPECT_FALSE(wroteIntoArt());

  const fwtest::ProcessResult confirmed = run({"tex", "--yes"});
  EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out << confirmed.err;
  EXPECT_TRUE(wroteIntoArt());
}

TEST_F(CliProgram, SettingsWithoutAGameFolderNeedOut) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  for (const std::string settings : {"{\"gameDir\": 5}", "not json", "{\"gameDir\": \"\"}"}) {
    setup_.program = programBesideSettings(settings);
    const fwtest::ProcessResult result = run({"tex"});
    EXPECT_EQ(result.exitCode, 64) << settings;
    EXPECT_EQ(result.err,
              "error: --out is required when no game folder is known (give --game, or set "
              "gameDir in Brindlemoor_settings.json)\n" +
                  std::string(kTryHelp));
    if (settings == "not json") {
      EXPECT_EQ(noteOnSettings(result.out), "not valid JSON: ") << result.out;
    } else {
      EXPECT_EQ(result.out, "") << settings;
    }
  }
  // A settings folder that is gone, with --out: a note, and the batch runs.
  setup_.program = programBesideSettings("{\"gameDir\": \"" + path("gone") + "\"}");
  const fwtest::ProcessResult result = run({"tex", "--out", "out", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(linesOf(result.out).front(),
            "note: the game folder from Brindlemoor_settings.json does not exist (" + path("gone") +
                "); continuing without a game");
}

// A settings file that cannot be read is named with the reason, on the
// output like the batch's other notes, also in a dry run; the batch goes on
// without a game folder and the file is left as it is.
TEST_F(CliProgram, UnreadableSettingsAreNamedAndLeftAlone) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  const std::string broken = "{\"gameDir\": \"" + path("game") + "\",, \"workFolder\": \"w\"}";
  setup_.program = programBesideSettings(broken);
  const fs::path settings = setup_.program.parent_path() / "Brindlemoor_settings.json";
  const fwtest::ProcessResult result = run({"tex", "--out", "out", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(noteOnSettings(result.out), "not valid JSON: ") << result.out;
  EXPECT_EQ(linesOf(result.out).back(), "dry run: nothing written; 0 written, 0 skipped, 0 failed");
  EXPECT_EQ(readBytes(settings), std::vector<uint8_t>(broken.begin(), broken.end()));
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(settings.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "nothing but the program and its settings file";
}

// With --game the settings file is not read, so a broken one is not named.
TEST_F(CliProgram, SettingsAreNotReadWithGame) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  fwtest::writeGameFolder(root_ / "game");
  setup_.program = programBesideSettings("{\"gameDir\": 5,}");
  const fwtest::ProcessResult result = run({"tex", "--game", "game", "--out", "out", "--dry-run"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find("settings"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(linesOf(result.out).front(), "would write out/rock_N.png") << result.out;
}

// A file name holding control bytes cannot forge a line of the report: its
// line feeds and escape bytes are printed as escapes, so the batch's own
// "done:" line is the only one.
TEST_F(CliProgram, ControlBytesInNamesCannotForgeLines) {
  const std::string name = "a\ndone: 9 written, 0 skipped, 0 failed\n\x1b[0mb";
  writePng(root_ / "tex" / (name + ".png"), patterned(64, 64));
  const fwtest::ProcessResult result = run({"tex", "--out", "out"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = linesOf(result.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("done:", 0) == 0; }),
            1)
      << result.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "wrote out/a\\ndone: 9 written, 0 skipped, 0 failed\\n\\x1B[0mb_N.png"),
            lines.end())
      << result.out;
  EXPECT_EQ(lines.back(), "done: 1 written, 0 skipped, 0 failed");
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_TRUE(fs::exists(root_ / "out" / (name + "_N.png")));

  // The lines of inputs that are not exported, and the note on what the
  // listing left out, escape them too. (A ':' would keep the map's name from
  // being one this batch writes.)
  const std::string other = "c\nwrote forged_N.png\n\x1b[0md";
  const std::string escaped = "c\\nwrote forged_N.png\\n\\x1B[0md";
  writePng(root_ / "both" / (other + ".png"), patterned(64, 64));
  writePng(root_ / "both" / (other + ".tga"), patterned(64, 64));
  writePng(root_ / "both" / (other + "_N.png"), patterned(64, 64));
  const fwtest::ProcessResult again =
      run({"both", "both/" + other + "_N.png", "--out", "both", "--dry-run"});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  const std::vector<std::string> both = linesOf(again.out);
  for (const std::string& line :
       {"note: both: 1 file left out as a map this program writes (name ending in _n or _ao): " +
            escaped + "_N.png",
        "superseded: " + escaped + ".tga by " + escaped + ".png (the game loads the PNG)",
        "not a source: " + escaped + "_N.png is the normal map this batch writes for " + escaped +
            ".png"})
    EXPECT_NE(std::find(both.begin(), both.end(), line), both.end()) << line << "\n" << again.out;
  EXPECT_EQ(std::find(both.begin(), both.end(), "wrote forged_N.png"), both.end()) << again.out;
  EXPECT_EQ(again.out.find('\x1b'), std::string::npos);
}

// An input folder that cannot be listed fails with the system's reason,
// alone or beside other inputs, and so does a subfolder of a recursive
// input, whose siblings are still exported. Root meets no permission, so the
// program then runs as the user nobody, from a copy that user can reach
// wherever the build tree lies.
TEST_F(CliProgram, InputFolderThatCannotBeListedFails) {
  writePng(root_ / "tex" / "rock.png", patterned(64, 64));
  writePng(root_ / "locked" / "sand.png", patterned(64, 64));
  writePng(root_ / "tree" / "a" / "rock.png", patterned(64, 64));
  writePng(root_ / "tree" / "locked" / "sand.png", patterned(64, 64));
  writePng(root_ / "tree" / "z" / "zed.png", patterned(64, 64));
  for (const char* folder : {"locked", "tree/locked"})
    fs::permissions(root_ / folder, fs::perms::none);
  if (::geteuid() == 0) {
    setup_.user = 65534;
    setup_.program = programBesideSettings("{}");
    // An output folder that user can write, as the dry runs promise.
    fs::create_directories(root_ / "out");
    fs::permissions(root_ / "out", fs::perms::all);
  }
  struct Case {
    Args args;
    std::string out;
  };
  const Case cases[] = {
      {{"locked", "--out", "out", "--dry-run"},
       "FAILED locked: Permission denied\n"
       "dry run: nothing written; 0 written, 0 skipped, 1 failed\n"},
      {{"--in", "locked", "--in", "tex", "--out", "out", "--dry-run", "--recursive"},
       "FAILED locked: Permission denied\n"
       "warning: rock.png: No game folder is loaded, so a clash with a texture inside a POD "
       "cannot be checked.\n"
       "would write out/rock_N.png\n"
       "dry run: nothing written; 0 written, 0 skipped, 1 failed\n"},
      {{"--in", "tex", "--in", "locked", "--out", "out", "--dry-run"},
       "warning: rock.png: No game folder is loaded, so a clash with a texture inside a POD "
       "cannot be checked.\n"
       "would write out/rock_N.png\n"
       "FAILED locked: Permission denied\n"
       "dry run: nothing written; 0 written, 0 skipped, 1 failed\n"},
      // The subfolder's line in its sorted place among the files' lines.
      {{"--in", "tree", "--out", "out", "--dry-run", "--recursive", "--no-hexrally"},
       "would write out/rock_normal.png\n"
       "FAILED tree/locked: Permission denied\n"
       "would write out/zed_normal.png\n"
       "dry run: nothing written; 0 written, 0 skipped, 1 failed\n"},
  };
  for (const Case& c : cases) {
    const fwtest::ProcessResult result = run(c.args);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
  for (const char* folder : {"locked", "tree/locked"})
    fs::permissions(root_ / folder, fs::perms::owner_all);
}

// Where the preloaded library (tests/cli/stop_in_write.cpp) stops a batch:
// at a step of a write, the given time the step comes.
struct StopCase {
  const char* step;
  int time;
  bool unnamedFiles;         // false: the file system has none, named temporaries are used
  bool overwrite;            // --overwrite over the maps of an earlier run
  bool hardLinks = true;     // false: no hard links nor RENAME_NOREPLACE, as on FAT
  bool signalTwice = false;  // the signal comes again once the first is taken
  // The step takes this long, far beyond the few seconds a stop waits for a
  // line, and a map is being put in place when the stop comes.
  int slowSeconds = 0;
  // Every folder flush takes this long, beyond the line wait too.
  int slowFolderSyncs = 0;
};

std::string describe(const StopCase& c, int signal) {
  return std::string(c.step) + " #" + std::to_string(c.time) +
         (c.unnamedFiles ? "" : ", no unnamed files") + (c.overwrite ? ", overwriting" : "") +
         (c.hardLinks ? "" : ", no hard links") + (c.signalTwice ? ", signal twice" : "") +
         (c.slowSeconds > 0 ? ", slow" : "") +
         (c.slowFolderSyncs > 0 ? ", slow folder flushes" : "") + ", signal " +
         std::to_string(signal);
}

// The line the program writes to standard error as soon as a stop begins.
const std::string kStopNotice =
    "stopping: maps already in place or being put in place stay; maps not yet in place are "
    "discarded\n";
// The preloaded library's line for a name removed while its file was open.
const std::string kRemovedOpen = "stop_in_write: removed while open: ";

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The files of a folder by name with their bytes.
std::map<std::string, std::vector<uint8_t>> filesIn(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = readBytes(entry.path());
  return files;
}

// A folder by its device and inode, "D:I", as the stop library's log
// names it.
std::string folderIdentity(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return "(" + folder.string() + " cannot be read)";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

class CliStop : public CliProgram {
 protected:
  // The stop library's log of the places of files, the folder flushes and
  // the "wrote" lines, for the next run.
  fs::path eventLog() const { return root_ / "events.log"; }
  void logEvents() {
    fs::remove(eventLog());
    setup_.set["BRINDLEMOOR_TEST_LOG"] = eventLog().string();
  }

  // Each "wrote" line in the log follows a flush of its map's folder that
  // began after the map was placed, so that the name it reports outlasts
  // a power cut; the number of those lines.
  size_t expectEachLineAfterItsFolderFlush(const std::string& what) {
    const std::vector<uint8_t> bytes = readBytes(eventLog());
    const std::vector<std::string> events = linesOf(std::string(bytes.begin(), bytes.end()));
    // When each map ("D:I NAME") was placed and each folder's flush began.
    std::map<std::string, size_t> placedAt;
    std::map<std::string, size_t> flushedAt;
    size_t lines = 0;
    for (size_t at = 0; at < events.size(); ++at) {
      const std::string& event = events[at];
      const auto after = [&event](const std::string& lead) {
        return event.rfind(lead, 0) == 0 ? event.substr(lead.size()) : std::string();
      };
      if (!after("placed ").empty()) placedAt[after("placed ")] = at;
      if (!after("folder-flush ").empty()) flushedAt[after("folder-flush ")] = at;
      const fs::path map = after("line wrote ");
      if (map.empty()) continue;
      ++lines;
      const std::string folder = folderIdentity((root_ / map).parent_path());
      const auto placed = placedAt.find(folder + " " + map.filename().string());
      const auto flushed = flushedAt.find(folder);
      EXPECT_TRUE(placed != placedAt.end() && flushed != flushedAt.end() &&
                  flushed->second > placed->second)
          << what << ": " << map << " has its line before a flush of its folder";
    }
    return lines;
  }

  // Sources whose maps differ from one run to the next: the old maps from
  // the first, the new ones from the second.
  void writeSources(int count, int run) {
    for (int i = 0; i < count; ++i)
      writePng(root_ / "tex" / ("rock" + std::to_string(i) + ".png"),
               patterned(64 + 8 * run, 64 + 4 * i));
  }

  // The batch over `count` sources, stopped as the case says by the signal.
  // It must end by that signal and leave no temporary file, nor remove the
  // name of a file still open; every map in the output folder is whole: the
  // old one or the new one, each new one has its "wrote" line in what the
  // batch printed, and each "wrote" line's map is there, its line after a
  // flush of its folder that began once it was placed. A slow step that
  // puts a map in place is let finish, with its line. The number of
  // "wrote" lines goes to wroteLines when given.
  void expectCleanStop(const StopCase& c, int signal, int count, size_t* wroteLines = nullptr) {
    const std::string what = describe(c, signal);
    fs::remove_all(root_ / "out");
    fs::remove_all(root_ / "new");
    setup_.set.clear();
    std::map<std::string, std::vector<uint8_t>> oldMaps;
    if (c.overwrite) {
      writeSources(count, 0);
      ASSERT_EQ(run({"tex", "--maps", "normal,ao", "--out", "out"}).exitCode, 0) << what;
      oldMaps = filesIn(root_ / "out");
    }
    writeSources(count, 1);
    ASSERT_EQ(run({"tex", "--maps", "normal,ao", "--out", "new"}).exitCode, 0) << what;
    const auto newMaps = filesIn(root_ / "new");

    setup_.set = preloaded({{"BRINDLEMOOR_TEST_STOP_AT", c.step},
                            {"BRINDLEMOOR_TEST_STOP_COUNT", std::to_string(c.time)},
                            {"BRINDLEMOOR_TEST_STOP_SIGNAL", std::to_string(signal)}});
    if (!c.unnamedFiles) setup_.set["BRINDLEMOOR_TEST_NO_UNNAMED_FILES"] = "1";
    if (!c.hardLinks) setup_.set["BRINDLEMOOR_TEST_NO_HARD_LINKS"] = "1";
    if (c.signalTwice) setup_.set["BRINDLEMOOR_TEST_STOP_TWICE"] = "1";
    if (c.slowSeconds > 0)
      setup_.set["BRINDLEMOOR_TEST_SLOW_SECONDS"] = std::to_string(c.slowSeconds);
    if (c.slowFolderSyncs > 0)
      setup_.set["BRINDLEMOOR_TEST_SLOW_FOLDER_SYNCS"] = std::to_string(c.slowFolderSyncs);
    logEvents();
    Args args = {"tex", "--maps", "normal,ao", "--out", "out"};
    if (c.overwrite) args.push_back("--overwrite");
    const fwtest::ProcessResult result = run(args);
    setup_.set.clear();
    const size_t logged = expectEachLineAfterItsFolderFlush(what);
    EXPECT_EQ(result.signal, signal) << what << "\n" << result.out << result.err;
    EXPECT_EQ(occurrences(result.err, kStopNotice), 1u) << what << "\n" << result.err;
    EXPECT_EQ(occurrences(result.err, kRemovedOpen), 0u) << what << "\n" << result.err;
    fs::create_directories(root_ / "out");
    const auto maps = filesIn(root_ / "out");
    size_t wrote = 0;
    for (const std::string& line : linesOf(result.out)) {
      const std::string lead = "wrote out/";
      if (line.rfind(lead, 0) != 0) continue;
      ++wrote;
      const std::string name = line.substr(lead.size());
      const auto map = maps.find(name);
      EXPECT_TRUE(map != maps.end() && newMaps.count(name) == 1 && map->second == newMaps.at(name))
          << what << ": " << name << " was written and is not there whole";
    }
    EXPECT_GE(logged, wrote) << what;
    if (wroteLines != nullptr) *wroteLines = wrote;
    if (c.slowSeconds > 0) {
      EXPECT_GE(wrote, 1u) << what << ": the map being put in place has no line\n" << result.out;
    }
    // A slow placing that a stop came in is the last one: the file's other
    // map is discarded.
    if (c.slowSeconds > 0 && std::string(c.step) == "placed") {
      EXPECT_EQ(wrote, 1u) << what << ": a map was put in place after the stop\n" << result.out;
    }
    for (const auto& [name, bytes] : maps) {
      if (name.find(".tmp") != std::string::npos) {
        ADD_FAILURE() << what << ": left " << name;
        continue;
      }
      const auto fresh = newMaps.find(name);
      const auto old = oldMaps.find(name);
      const bool isOld = old != oldMaps.end() && old->second == bytes;
      EXPECT_TRUE((fresh != newMaps.end() && fresh->second == bytes) || isOld)
          << what << ": " << name << " is neither the old map nor the new one";
      if (!isOld) {
        EXPECT_NE(result.out.find("wrote out/" + name + "\n"), std::string::npos)
            << what << ": " << name << " has no line\n"
            << result.out;
      }
    }
  }
};

// One stop of a batch: the case, the signal and the number of sources.
struct StopRun {
  StopCase stop;
  int signal;
  int sources;
};

class CliStopAt : public CliStop, public ::testing::WithParamInterface<StopRun> {};

// A batch stopped as the case says leaves no temporary file, and says once
// that it is stopping; each case is a test of its own, so that the slow
// stops run side by side.
TEST_P(CliStopAt, LeavesNoTemporaryFile) {
  expectCleanStop(GetParam().stop, GetParam().signal, GetParam().sources);
}

std::vector<StopRun> stopRuns() {
  // A batch of one source stopped at each step of a map's write, by SIGTERM
  // and by SIGINT: with unnamed files, and with the named temporaries used
  // where a file system has none.
  const StopCase oneSource[] = {
      {"open", 1, true, false},    {"fsync", 1, true, false},  {"open", 1, true, true},
      {"link", 1, true, true},     {"open", 1, false, false},  {"fsync", 1, false, false},
      {"rename", 1, false, false}, {"rename", 1, false, true},
  };
  // The same by SIGTERM: once a map is placed, its "wrote" line still to be
  // printed; where the file system has no hard links either (FAT), so that
  // the target's name is reserved and the file renamed over it; and by a
  // signal that comes twice.
  const StopCase oneSourceByTerm[] = {
      {"placed", 1, true, false},
      {"placed", 1, true, true},
      {"placed", 2, false, false},
      {"placed", 1, false, true},
      {"reserve", 1, false, false, false},
      {"placed", 2, false, false, false},
      {"link", 1, true, true, true, true},
      // While a temporary file is written, the stop taken by its writer.
      {"write", 1, false, false},
      // A disk that takes seconds to rename a map over the reservation of
      // its name (FAT through FUSE), or to flush a folder.
      {"placed", 1, false, false, false, false, 4},
      {"folder-sync", 1, true, false, true, false, 4},
  };
  // A batch of several sources, whose maps the worker threads encode and
  // write side by side, stopped at the fifth time a step comes.
  const StopCase severalSources[] = {
      {"open", 5, true, false},
      {"fsync", 5, true, false},
      {"link", 5, true, true},
      {"open", 5, false, false},
      {"rename", 5, false, true},
      {"fsync", 5, false, true},
      {"placed", 5, true, false},
      {"reserve", 5, false, false, false},
      {"rename", 5, false, true, true, true},
      {"write", 3, false, true},
  };
  std::vector<StopRun> runs;
  for (const StopCase& c : oneSource)
    for (const int signal : {SIGTERM, SIGINT}) runs.push_back({c, signal, 1});
  for (const StopCase& c : oneSourceByTerm) runs.push_back({c, SIGTERM, 1});
  // Ctrl-C twice.
  runs.push_back({{"rename", 1, false, true, true, true}, SIGINT, 1});
  for (const StopCase& c : severalSources) runs.push_back({c, SIGTERM, 6});
  return runs;
}

std::string stopRunName(const ::testing::TestParamInfo<StopRun>& info) {
  const StopCase& c = info.param.stop;
  std::string step = c.step;
  step.erase(std::remove(step.begin(), step.end(), '-'), step.end());
  return step + std::to_string(c.time) + (c.unnamedFiles ? "" : "Named") +
         (c.overwrite ? "Overwriting" : "") + (c.hardLinks ? "" : "NoHardLinks") +
         (c.signalTwice ? "Twice" : "") + (c.slowSeconds > 0 ? "Slow" : "") +
         (info.param.signal == SIGINT ? "Int" : "Term") + std::to_string(info.param.sources) +
         "Sources";
}

INSTANTIATE_TEST_SUITE_P(Steps, CliStopAt, ::testing::ValuesIn(stopRuns()), stopRunName);

// Each folder is flushed once for the maps put in place together (a
// file's maps at least), and a flush that fails fails every map placed into
// that folder, each with the reason, and counts in the exit code; a file
// system that cannot flush a folder (EINVAL) fails none.
TEST_F(CliStop, AFailedFolderFlushFailsEveryMapPlacedIntoIt) {
  writeSources(3, 0);
  for (const int error : {EIO, EINVAL}) {
    fs::remove_all(root_ / "out");
    setup_.set = preloaded({{"BRINDLEMOOR_TEST_FOLDER_SYNC_ERROR", std::to_string(error)},
                            {"BRINDLEMOOR_TEST_COUNT_FOLDER_SYNCS", "1"}});
    const fwtest::ProcessResult result = run({"tex", "--maps", "normal,ao", "--out", "out"});
    setup_.set.clear();
    std::string expected;
    for (int i = 0; i < 3; ++i)
      for (const char* suffix : {"_N.png", "_AO.png"}) {
        const std::string map = "out/rock" + std::to_string(i) + suffix;
        expected += error == EINVAL
                        ? "wrote " + map + "\n"
                        : "FAILED " + map + ": failed writing '" + map + "': Input/output error\n";
      }
    std::string placed;
    for (const std::string& line : linesOf(result.out))
      if (line.rfind("wrote ", 0) == 0 || line.rfind("FAILED ", 0) == 0) placed += line + "\n";
    EXPECT_EQ(placed, expected) << error << "\n" << result.out << result.err;
    EXPECT_EQ(result.exitCode, error == EINVAL ? 0 : 6) << error << "\n" << result.out;
    EXPECT_EQ(filesIn(root_ / "out").size(), 6u) << error;
    const int flushes = tallyOf(result.err, " folder flushes");
    EXPECT_GE(flushes, 1) << result.err;
    EXPECT_LE(flushes, 3) << result.err;
  }
}

// The files waiting for their group's folder flush: their maps are in
// place at once and hold no descriptor, and a stop keeps them.

// Running the program with a hard limit on its open files, of this number.
Args underFileLimit(int limit, fwtest::ProcessSetup& setup, const Args& args) {
  setup.program = "/bin/sh";
  Args wrapped = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                  BRINDLEMOOR_CLI_PROGRAM};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return wrapped;
}

// No map fails for want of descriptors that the program holds itself: a
// batch of many small textures with four maps each, in two folders,
// writes every map under a hard limit of 64 open files, and under limits
// that leave room for only one write in flight beside the program's own
// descriptors (a GL context's among them). At 17 the three writes in
// flight of a normal limit, four maps open each, run out.
TEST_F(CliProgram, ManySmallFilesWriteEveryMapUnderALowOpenFileLimit) {
  for (int i = 0; i < 100; ++i)
    writePng(root_ / "tex" / ("rock" + std::to_string(i) + ".png"), patterned(256, 256));
  for (const int limit : {64, 20, 17}) {
    fs::remove_all(root_ / "out");
    fs::remove_all(root_ / "extras");
    const fwtest::ProcessResult result = run(underFileLimit(
        limit, setup_,
        {"tex", "--out", "out", "--extras", "extras", "--maps", "normal,ao,spec,disp"}));
    EXPECT_EQ(result.exitCode, 0) << limit << "\n" << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_FALSE(lines.empty()) << limit << "\n" << result.err;
    EXPECT_EQ(lines.back(), "done: 400 written, 0 skipped, 0 failed") << limit;
    const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Too many open files") != std::string::npos;
    });
    EXPECT_EQ(failed, lines.end()) << limit << ": " << *failed;
    EXPECT_EQ(filesIn(root_ / "out").size() + filesIn(root_ / "extras").size(), 400u) << limit;
  }
}

// The small files of a large batch share their folders and their flushes:
// the writers put their maps in through the descriptors the batch holds, so
// that the folders are opened a few times in all, however many files there
// are; a group of them is flushed once, far fewer times than there are
// files, and each file's lines follow its group's flush. So with the maps
// in one output folder, and in that and an extras folder.
TEST_F(CliStop, SmallFilesShareTheirFolderAndItsFlushes) {
  const int sources = 300;
  for (int i = 0; i < sources; ++i)
    writePng(root_ / "tex" / ("rock" + std::to_string(i) + ".png"), patterned(64, 64));
  struct Case {
    Args args;
    int folders;  // that the maps go into
  };
  const Case cases[] = {
      {{"tex", "--maps", "normal,ao", "--out", "out"}, 1},
      {{"tex", "--maps", "normal,spec", "--out", "out", "--extras", "extras"}, 2},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "out");
    fs::remove_all(root_ / "extras");
    setup_.set = preloaded({{"BRINDLEMOOR_TEST_COUNT_FOLDER_SYNCS", "1"},
                            {"BRINDLEMOOR_TEST_COUNT_FOLDER_OPENS", "1"}});
    logEvents();
    const fwtest::ProcessResult result = run(c.args);
    setup_.set.clear();
    const std::string what = std::to_string(c.folders) + " folders";
    EXPECT_EQ(result.exitCode, 0) << what << "\n" << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_FALSE(lines.empty()) << result.err;
    EXPECT_EQ(lines.back(), "done: 600 written, 0 skipped, 0 failed") << what;
    EXPECT_EQ(expectEachLineAfterItsFolderFlush(what), 600u);
    const int flushes = tallyOf(result.err, " folder flushes");
    EXPECT_GE(flushes, c.folders) << what << "\n" << result.err;
    EXPECT_LE(flushes, c.folders * sources / 15) << what << "\n" << result.err;
    // The input folder and each folder the maps go into are listed once,
    // and each of the latter is opened for the writers: by each of the
    // three writers that may put their first maps in side by side before
    // the batch holds it, and never again.
    const int opens = tallyOf(result.err, " folder opens");
    EXPECT_GE(opens, 1 + 2 * c.folders) << what << "\n" << result.err;
    EXPECT_LE(opens, 1 + 4 * c.folders) << what << "\n" << result.err;
  }
}

// A stop keeps the complete maps whose folder waits for its group's flush:
// it flushes the folder and prints their lines. Stopped as the 30th map's
// file is created, with at most three textures written at a time, the maps
// of the first twelve textures at least are complete, while a group of
// these small textures takes 32 of them. On a disk whose folder flushes
// each take longer than the stop waits for lines (a slow stick), the
// stop's own flush does not use up that wait: stopped as the sixth map is
// put in place, every map it keeps has its line.
TEST_F(CliStop, CompleteMapsWaitingForTheirGroupStayAtAStop) {
  struct Case {
    StopCase stop;
    size_t leastWrote;
  };
  const Case cases[] = {
      {{"open", 30, true, false}, 24},
      {{"open", 30, false, false}, 24},
      {{"open", 30, false, true}, 24},
      {{"placed", 6, true, false, true, false, 0, 4}, 6},
  };
  for (const Case& c : cases) {
    size_t wrote = 0;
    expectCleanStop(c.stop, SIGTERM, 40, &wrote);
    EXPECT_GE(wrote, c.leastWrote) << describe(c.stop, SIGTERM);
  }
}

// A stop always ends the batch by its signal: with standard error a full
// pipe that nobody reads (a stalled logger), where the notice cannot be
// written, after the line wait at most; and when the stop comes just
// after the "done:" line, or as the GL context is torn down, as the
// program ends on its own, also when a file failed and the exit code
// would be 1. No temporary is left, and each map on disk has its "wrote"
// line.
TEST_F(CliStop, AStopEndsTheBatchBySignalWhateverStandardErrorIs) {
  struct Case {
    const char* step;
    bool fullErrors;
    bool brokenInput = false;
  };
  const Case cases[] = {
      {"open", true},     {"placed", true},         {"done", true},        {"done", false},
      {"teardown", true}, {"teardown", true, true}, {"done", false, true},
  };
  writeSources(3, 0);
  for (const Case& c : cases) {
    const std::string what = std::string(c.step) + (c.fullErrors ? ", standard error full" : "") +
                             (c.brokenInput ? ", a broken input" : "");
    fs::remove_all(root_ / "out");
    if (c.brokenInput)
      writeBytes(root_ / "tex" / "broken.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    else
      fs::remove(root_ / "tex" / "broken.png");
    setup_.fullErrors = c.fullErrors;
    setup_.set = preloaded({{"BRINDLEMOOR_TEST_STOP_AT", c.step}});
    const fwtest::ProcessResult result = run({"tex", "--maps", "normal,ao", "--out", "out"});
    setup_.set.clear();
    setup_.fullErrors = false;
    EXPECT_EQ(result.signal, SIGTERM) << what << "\n" << result.out << result.err;
    EXPECT_EQ(result.err, c.fullErrors ? "" : kStopNotice) << what;
    fs::create_directories(root_ / "out");
    for (const auto& [name, bytes] : filesIn(root_ / "out")) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << what << ": left " << name;
      EXPECT_NE(result.out.find("wrote out/" + name + "\n"), std::string::npos)
          << what << ": " << name << " has no line\n"
          << result.out;
    }
  }
}

// What a batch over textures named t00.png, t01.png, ... printed, with
// "_N" and "_AO" maps in out/: every map on disk has its "wrote" line (or,
// when folder flushes fail, a line of its own) and each "wrote" line its
// map, no temporary is left, a map has at most one line of its own
// ("wrote" or "FAILED"), and a texture is FAILED just when a map of it has
// none. Unless the batch was stopped, it ended with "done:", whose counts
// are those of its lines, and the exit code is the failed count.
void expectATrueLog(const fs::path& root, const fwtest::ProcessResult& result, int textures,
                    const std::string& what, bool folderFlushesFail = false) {
  const std::vector<std::string> lines = linesOf(result.out);
  const std::set<std::string> lineSet(lines.begin(), lines.end());
  const auto count = [&lines](const std::string& lead) {
    return std::count_if(lines.begin(), lines.end(),
                         [&lead](const std::string& line) { return line.rfind(lead, 0) == 0; });
  };
  const std::string all = what + "\n" + result.out + result.err;
  if (result.signal == 0) {
    ASSERT_FALSE(lines.empty()) << all;
    const long failed = count("FAILED ");
    EXPECT_EQ(lines.back(), "done: " + std::to_string(count("wrote ")) + " written, " +
                                std::to_string(count("skipped ")) + " skipped, " +
                                std::to_string(failed) + " failed")
        << all;
    EXPECT_EQ(result.exitCode, std::min(failed, 63L)) << all;
  }
  for (int t = 0; t < textures; ++t) {
    const std::string texture = std::string(t < 10 ? "t0" : "t") + std::to_string(t);
    bool mapWithoutLine = false;
    for (const char* suffix : {"_N.png", "_AO.png"}) {
      const std::string map = "out/" + texture + suffix;
      const bool wrote = lineSet.count("wrote " + map) == 1;
      const long own = count("FAILED " + map + ": ");
      EXPECT_LE(wrote + own, 1) << map << ": " << all;
      const bool onDisk = fs::exists(root / map);
      EXPECT_TRUE(onDisk ? wrote || (folderFlushesFail && own == 1) : !wrote) << map << ": " << all;
      mapWithoutLine = mapWithoutLine || wrote + own == 0;
    }
    if (result.signal == 0) {
      EXPECT_EQ(count("FAILED " + texture + ".png: "), mapWithoutLine ? 1 : 0)
          << texture << ": " << all;
    }
  }
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "out", ec))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << what << ": left " << entry.path();
}

// Textures t00.png, t01.png, ... in tex/, each of another size.
void writeNumberedSources(const fs::path& root, int textures) {
  for (int i = 0; i < textures; ++i)
    writePng(root / "tex" / (std::string(i < 10 ? "t0" : "t") + std::to_string(i) + ".png"),
             patterned(64, 64 + 4 * i));
}

// Memory that runs out on a writer thread, at the allocation the case
// says after a "_N" map is put in place, fails what could not be made, and
// nothing else: the allocations are each of the first twenty once t02's
// "_N" map is in place (while its next map is put in place, once both are,
// while they are handed over for their group's flush), three and six times
// in a row, and on that thread for good; and for good on the thread of the
// last texture. The batch goes on and ends with "done:", and its log is
// true, also when every folder flush fails: then no map has a "wrote" line.
class CliWriterFailure : public CliStop, public ::testing::WithParamInterface<bool> {};

TEST_P(CliWriterFailure, FailsWhatItCouldNotMake) {
  const bool folderFlushesFail = GetParam();
  std::vector<std::string> failures;
  for (int k = 1; k <= 20; ++k) failures.push_back("t02_N.png:" + std::to_string(k));
  for (const char* more :
       {"t02_N.png:1:3", "t02_N.png:1:6", "t02_N.png:1:1000000", "t11_N.png:1:1000000"})
    failures.push_back(more);
  writeNumberedSources(root_, 12);
  for (const std::string& failure : failures) {
    fs::remove_all(root_ / "out");
    setup_.set = preloaded({{"BRINDLEMOOR_TEST_FAIL_ALLOCATION", failure}});
    if (folderFlushesFail) setup_.set["BRINDLEMOOR_TEST_FOLDER_SYNC_ERROR"] = std::to_string(EIO);
    const fwtest::ProcessResult result = run({"tex", "--maps", "normal,ao", "--out", "out"});
    setup_.set.clear();
    EXPECT_EQ(result.signal, 0) << failure << "\n" << result.out << result.err;
    expectATrueLog(root_, result, 12, failure, folderFlushesFail);
    if (folderFlushesFail) {
      EXPECT_EQ(result.out.find("wrote "), std::string::npos) << failure << "\n" << result.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FolderFlushes, CliWriterFailure, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Failing" : "Passing";
                         });

// A batch whose memory runs out at each allocation in turn, from the
// first map put in place to "done:": six textures with two maps each, the
// K-th allocation failing on the main thread or on the other threads (the
// writers and a stop's), once or several times in a row, with every
// folder flush failing too, or with a stop by SIGTERM as the third map is
// put in place. Whatever fails, the batch ends and its log is true (every
// map on disk has its line; with failing folder flushes none has a
// "wrote" line, and each "wrote" line follows a flush of its folder). The
// cases of one thread share out the allocations in turn, each taking every
// fifth (every fifteenth under AddressSanitizer, whose runs are slower);
// and each of the first 24 on the main thread after the first folder
// flush fails in turn.
struct AllocationSweep {
  const char* threads;  // "main" or "others"
  long inARow;
  const char* stopAt;  // the stop library's step, or none
  bool folderFlushesFail;
  long offset;                   // of its first allocation
  bool fromFolderFlush = false;  // counted from there, each of the first 24
};

void PrintTo(const AllocationSweep& sweep, std::ostream* os) {
  *os << sweep.threads << ", " << sweep.inARow << " in a row"
      << (sweep.stopAt ? std::string(", stop at ") + sweep.stopAt : "")
      << (sweep.folderFlushesFail ? ", folder flushes failing" : "")
      << (sweep.fromFolderFlush ? ", after the first folder flush" : "");
}

class CliAllocationSweep : public CliStop, public ::testing::WithParamInterface<AllocationSweep> {};

#ifdef __SANITIZE_ADDRESS__
constexpr long kSweepStride = 15;
#else
constexpr long kSweepStride = 5;
#endif

TEST_P(CliAllocationSweep, EveryFailedAllocationEndsTheBatchWithATrueLog) {
  const AllocationSweep& sweep = GetParam();
  const int textures = 6;
  writeNumberedSources(root_, textures);
  const Args args = {"tex", "--maps", "normal,ao", "--out", "out"};
  const std::map<std::string, std::string> countedFrom = {
      {"BRINDLEMOOR_TEST_COUNT_ALLOCATIONS_FROM", sweep.fromFolderFlush ? "folder-flush" : ""}};
  setup_.set = preloaded(countedFrom);
  setup_.set["BRINDLEMOOR_TEST_COUNT_ALLOCATIONS"] = "1";
  const fwtest::ProcessResult counting = run(args);
  const int allocations =
      tallyOf(counting.err,
              std::string(" allocations on ") +
                  (std::string(sweep.threads) == "main" ? "the main thread" : "other threads"));
  ASSERT_GT(allocations, 0) << counting.err;
  const long stride = sweep.fromFolderFlush ? 1 : kSweepStride;
  const long last = sweep.fromFolderFlush ? 24 : allocations + kSweepStride;
  for (long first = 1 + sweep.offset; first <= last; first += stride) {
    const std::string what = std::string(sweep.threads) + ":" + std::to_string(first) + ":" +
                             std::to_string(sweep.inARow);
    fs::remove_all(root_ / "out");
    setup_.set = preloaded(countedFrom);
    setup_.set["BRINDLEMOOR_TEST_FAIL_ALLOCATIONS"] = what;
    if (sweep.stopAt != nullptr) {
      setup_.set["BRINDLEMOOR_TEST_STOP_AT"] = sweep.stopAt;
      setup_.set["BRINDLEMOOR_TEST_STOP_COUNT"] = "3";
      logEvents();
    }
    if (sweep.folderFlushesFail)
      setup_.set["BRINDLEMOOR_TEST_FOLDER_SYNC_ERROR"] = std::to_string(EIO);
    const fwtest::ProcessResult result = run(args);
    setup_.set.clear();
    EXPECT_TRUE(result.signal == 0 || (sweep.stopAt != nullptr && result.signal == SIGTERM))
        << what << ": signal " << result.signal << "\n"
        << result.out << result.err;
    expectATrueLog(root_, result, textures, what, sweep.folderFlushesFail);
    if (sweep.folderFlushesFail) {
      EXPECT_EQ(result.out.find("wrote "), std::string::npos) << what << "\n" << result.out;
    }
    if (sweep.stopAt != nullptr) expectEachLineAfterItsFolderFlush(what);
    if (HasFailure()) return;
  }
}

std::vector<AllocationSweep> allocationSweeps() {
  std::vector<AllocationSweep> sweeps;
  for (const char* threads : {"main", "others"}) {
    sweeps.push_back({threads, 1, nullptr, false, 0});
    sweeps.push_back({threads, 3, nullptr, false, 1});
    sweeps.push_back({threads, 6, nullptr, false, 2});
    sweeps.push_back({threads, 3, "placed", false, 3});
    sweeps.push_back({threads, 1, nullptr, true, 4});
  }
  sweeps.push_back({"main", 1, nullptr, false, 0, true});
  return sweeps;
}

std::string allocationSweepName(const ::testing::TestParamInfo<AllocationSweep>& info) {
  const AllocationSweep& sweep = info.param;
  return std::string(sweep.threads == std::string("main") ? "Main" : "Others") +
         std::to_string(sweep.inARow) + "InARow" + (sweep.stopAt ? "Stopped" : "") +
         (sweep.folderFlushesFail ? "FolderFlushesFailing" : "") +
         (sweep.fromFolderFlush ? "AfterTheFirstFolderFlush" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliAllocationSweep, ::testing::ValuesIn(allocationSweeps()),
                         allocationSweepName);

}  // namespace
