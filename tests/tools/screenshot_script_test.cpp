// tools/screenshot.sh on the built desktop program. A run that succeeds puts
// in place a picture of the program's drawn window with the crate open in
// the 3D view. A run that fails ends with the reason and leaves the picture
// where it goes as it was: a program that cannot start (under an OpenGL older
// than 3.3 it stays up behind its start-up error dialog), a virtual X server
// that cannot start, a program that shows no frame or no frame of the crate
// (a preloaded library keeps them from its window), and a grab after which
// the last check fails or that fails half written (commands of the test's
// own, first on PATH, stand in for Xvfb and ImageMagick's import).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/version.h"
#include "core/image.h"
#include "core/image_files.h"
#include "tests/cli/cli_process.h"
#include "tests/game/game_fixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEarlierPicture = "the picture of an earlier run";

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    entries.push_back(entry.path().filename().string());
  return entries;
}

void makeExecutable(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
}

// The script run with its picture going to `picture`, taking the programs
// from `build`, with these variables set.
fwtest::ProcessResult runScript(const fs::path& picture, const fs::path& build,
                                const std::map<std::string, std::string>& set = {}) {
  fwtest::ProcessSetup setup;
  setup.program = "/bin/bash";
  setup.set = set;
  return fwtest::runProcess(setup,
                            {BRINDLEMOOR_SCREENSHOT_SCRIPT, picture.string(), build.string()});
}

// A build folder whose desktop program keeps the frames that `mode` names
// (hidden_frames.cpp) from its window. The script copies bin/Brindlemoor into
// a folder of its own with the settings; that launcher copies the program
// beside itself, where the program looks for them.
fs::path buildHidingFrames(const fytest::TempTree& tree, const std::string& mode) {
  const fs::path build = tree.makeFolder("build");
  tree.makeFolder("build/cli");
  fs::create_symlink(BRINDLEMOOR_BUILD_FOLDER "/cli/brindlemoor_sample_texture",
                     build / "cli" / "brindlemoor_sample_texture");
  // Under AddressSanitizer the preloaded library comes before its runtime.
  const fs::path launcher = tree.write(
      "build/bin/Brindlemoor",
      "#!/bin/sh\n"
      "cp '" BRINDLEMOOR_BUILD_FOLDER
      "/bin/Brindlemoor' \"$0-program\" || exit 127\n"
      "export LD_PRELOAD='" BRINDLEMOOR_HIDDEN_FRAMES "' BRINDLEMOOR_TEST_HIDE_FRAMES='" +
          mode +
          "'\n"
          "export ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"\n"
          "exec \"$0-program\" \"$@\"\n");
  makeExecutable(launcher);
  return build;
}

// A folder to put first on PATH, with a command `name` of the test's own: a
// bash script that runs `body` with the folder taken off PATH again.
fs::path commandFirstOnPath(const fytest::TempTree& tree, const std::string& name,
                            const std::string& body) {
  const fs::path command =
      tree.write("path/" + name, "#!/bin/bash\nPATH=${PATH#\"${0%/*}:\"}\n" + body + "\n");
  makeExecutable(command);
  return command.parent_path();
}

// The body of an `import` that hands everything to ImageMagick's but follows
// its grab of the whole screen with `afterGrab` (the grab's file in $file).
std::string importThen(const std::string& afterGrab) {
  return "case \" $* \" in *' -window root '*) ;; *) exec import \"$@\" ;; esac\n"
         "import \"$@\" || exit\n"
         "file=${!#}\n"
         "file=${file#PNG8:}\n" +
         afterGrab;
}

// ---- A run that succeeds ----

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

// A rectangle of the picture, which is the 1280x800 screen at 1024x640.
struct Region {
  int x, y, width, height;
};

std::vector<Rgb> pixelsOf(const fw::Image& rgba, const Region& region) {
  std::vector<Rgb> pixels;
  for (int y = region.y; y < region.y + region.height; ++y)
    for (int x = region.x; x < region.x + region.width; ++x)
      pixels.push_back({rgba.texel(x, y, 0), rgba.texel(x, y, 1), rgba.texel(x, y, 2)});
  return pixels;
}

size_t coloursOf(const std::vector<Rgb>& pixels) {
  return std::set<Rgb>(pixels.begin(), pixels.end()).size();
}

// The 3D view's background (46, 46, 51), give or take what the reduction to
// 256 colours moved it.
bool isViewBackground(const Rgb& c) {
  return std::abs(c.r - 46) <= 8 && std::abs(c.g - 46) <= 8 && std::abs(c.b - 51) <= 8;
}

TEST(ScreenshotOfTheDesktopProgram, ShowsItsDrawnWindowWithTheCrateOpen) {
  const fytest::TempTree tree;
  const fs::path docs = tree.makeFolder("docs");
  const fs::path picture = tree.write("docs/desktop.png", kEarlierPicture);

  const fwtest::ProcessResult result = runScript(picture, BRINDLEMOOR_BUILD_FOLDER);

  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("screenshot: " + picture.string()), std::string::npos) << result.out;
  EXPECT_EQ(entriesOf(docs), std::vector<std::string>{"desktop.png"});
  const fw::Image rgba = fw::toRgba(fw::loadImage(picture));
  ASSERT_EQ(rgba.width, 1024);
  ASSERT_EQ(rgba.height, 640);
  // The controls column, with its buttons, lists and text.
  EXPECT_GE(coloursOf(pixelsOf(rgba, {8, 30, 290, 430})), 16u) << "no controls drawn";
  // The 3D view: its background beside the crate (but for the odd pixel
  // that the dither of the 256 colours scatters there), and the crate's
  // textured faces over most of the square where it stands.
  const std::vector<Rgb> beside = pixelsOf(rgba, {336, 64, 144, 80});
  const auto besideBackground = std::count_if(beside.begin(), beside.end(), isViewBackground);
  EXPECT_GE(besideBackground, static_cast<std::ptrdiff_t>(beside.size() * 99 / 100))
      << "no 3D view drawn";
  const std::vector<Rgb> crate = pixelsOf(rgba, {617, 140, 96, 96});
  EXPECT_GE(coloursOf(crate), 16u) << "no crate drawn";
  const auto crateBackground = std::count_if(crate.begin(), crate.end(), isViewBackground);
  EXPECT_LT(crateBackground, static_cast<std::ptrdiff_t>(crate.size() / 2)) << "no crate drawn";
}

// ---- Runs that fail ----

// What a failed run must show: exit code 1, the reason, no line that names
// the picture, and the picture where it goes as it was (`earlier`, or none)
// with nothing beside it (no temporary of the grab is left).
void expectFailedRun(const fwtest::ProcessResult& result, const std::string& reason,
                     const fs::path& picture, const std::optional<std::string>& earlier) {
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("screenshot: " + reason), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("screenshot: " + picture.string()), std::string::npos) << result.out;
  if (earlier) {
    EXPECT_EQ(entriesOf(picture.parent_path()), std::vector<std::string>{"desktop.png"});
    EXPECT_TRUE(fytest::readText(picture) == *earlier) << "the picture was replaced";
  } else {
    EXPECT_EQ(entriesOf(picture.parent_path()), std::vector<std::string>{});
  }
}

struct EarlierPicture {
  const char* name;
  std::optional<std::string> bytes;  // none: no picture there yet
};

void PrintTo(const EarlierPicture& picture, std::ostream* os) {
  *os << picture.name;
}

class ScreenshotOfAProgramThatCannotStart : public testing::TestWithParam<EarlierPicture> {};

TEST_P(ScreenshotOfAProgramThatCannotStart, EndsWithTheReasonAndWritesNoPicture) {
  const fytest::TempTree tree;
  const fs::path picture = tree.makeFolder("docs") / "desktop.png";
  if (GetParam().bytes) tree.write("docs/desktop.png", *GetParam().bytes);

  const fwtest::ProcessResult result =
      runScript(picture, BRINDLEMOOR_BUILD_FOLDER,
                {{"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"MESA_GLSL_VERSION_OVERRIDE", "130"}});

  expectFailedRun(result,
                  "the desktop program did not start: cannot create an OpenGL 3.3 core context",
                  picture, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScreenshotOfAProgramThatCannotStart,
                         testing::Values(EarlierPicture{"AnEarlierPictureStays", kEarlierPicture},
                                         EarlierPicture{"NoPictureIsMade", std::nullopt}),
                         [](const testing::TestParamInfo<EarlierPicture>& info) {
                           return info.param.name;
                         });

// What goes wrong in a run that gets further.
struct Mishap {
  const char* name;
  const char* hiddenFrames;  // hidden_frames.cpp's mode, if any
  const char* command;       // a command of the test's own, if any,
  std::string body;          // and what it does
  std::string reason;        // what the script says after "screenshot: "
};

void PrintTo(const Mishap& mishap, std::ostream* os) {
  *os << mishap.name;
}

const std::string kMainWindow =
    std::string("the desktop program's main window \"") + fyapp::kWindowTitle + "\"";

class ScreenshotThatFails : public testing::TestWithParam<Mishap> {};

TEST_P(ScreenshotThatFails, EndsWithTheReasonAndLeavesThePictureAsItWas) {
  const Mishap& mishap = GetParam();
  const fytest::TempTree tree;
  const fs::path picture = tree.write("docs/desktop.png", kEarlierPicture);
  // A wait for a frame that never comes ends sooner than the script's
  // minute, long enough for a start-up on a busy machine.
  std::map<std::string, std::string> set = {{"BRINDLEMOOR_SCREENSHOT_WAIT", "20"}};
  if (mishap.command) {
    const fs::path folder = commandFirstOnPath(tree, mishap.command, mishap.body);
    set["PATH"] = folder.string() + ":" + std::getenv("PATH");
  }
  const fs::path build = mishap.hiddenFrames ? buildHidingFrames(tree, mishap.hiddenFrames)
                                             : fs::path(BRINDLEMOOR_BUILD_FOLDER);

  const fwtest::ProcessResult result = runScript(picture, build, set);

  expectFailedRun(result, mishap.reason, picture, kEarlierPicture);
}

INSTANTIATE_TEST_SUITE_P(
    Mishaps, ScreenshotThatFails,
    testing::Values(
        Mishap{"TheVirtualServerCannotStart", nullptr, "Xvfb",
               "echo 'Fatal server error: no screens found' >&2\nexit 1",
               "the virtual X server did not start\n  Fatal server error: no screens found"},
        Mishap{"TheProgramShowsNoFrame", "all", nullptr, "",
               kMainWindow + " shows nothing drawn after 20 s; no picture written"},
        Mishap{"TheProgramShowsNoFrameOfTheCrate", "after-click", nullptr, "",
               kMainWindow + " does not show the crate opened after 20 s; no picture written"},
        // The error dialog of a program that meets an error while the screen
        // is grabbed.
        Mishap{"AnErrorDialogComesUpDuringTheGrab", nullptr, "import",
               importThen("zenity --error --title='Hexrally Brindlemoor' --text=failed "
                          "</dev/null >/dev/null 2>&1 &\n"
                          "xdotool search --sync --onlyvisible --name '^Hexrally Brindlemoor$' "
                          ">/dev/null"),
               "the desktop program shows an error dialog; no picture written"},
        Mishap{"TheGrabFailsHalfWritten", nullptr, "import",
               importThen("truncate -s $(($(stat -c %s \"$file\") / 2)) \"$file\"\nexit 1"),
               "ImageMagick's import could not grab the screen; no picture written"}),
    [](const testing::TestParamInfo<Mishap>& info) { return info.param.name; });

}  // namespace
