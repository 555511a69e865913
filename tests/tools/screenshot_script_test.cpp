// tools/screenshot.sh on a desktop program that cannot start: under an
// OpenGL older than 3.3 the program stays up behind its start-up error
// dialog, and the script must end with the reason and leave the picture
// where it goes as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/game/game_fixtures.h"

namespace fs = std::filesystem;

namespace {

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
  const fs::path docs = tree.makeFolder("docs");
  const fs::path picture = docs / "desktop.png";
  if (GetParam().bytes) tree.write("docs/desktop.png", *GetParam().bytes);

  fwtest::ProcessSetup setup;
  setup.program = "/bin/bash";
  setup.set = {{"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"MESA_GLSL_VERSION_OVERRIDE", "130"}};
  const fwtest::ProcessResult result = fwtest::runProcess(
      setup, {BRINDLEMOOR_SCREENSHOT_SCRIPT, picture.string(), BRINDLEMOOR_BUILD_FOLDER});

  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("screenshot: the desktop program did not start: cannot create an "
                            "OpenGL 3.3 core context"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("screenshot: " + picture.string()), std::string::npos) << result.out;
  // Nothing else beside it either: no temporary of the grab is left.
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(docs))
    entries.push_back(entry.path().filename().string());
  if (GetParam().bytes) {
    EXPECT_EQ(entries, std::vector<std::string>{"desktop.png"});
    EXPECT_TRUE(fytest::readText(picture) == *GetParam().bytes) << "the picture was replaced";
  } else {
    EXPECT_EQ(entries, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScreenshotOfAProgramThatCannotStart,
    testing::Values(EarlierPicture{"AnEarlierPictureStays", "the picture of an earlier run"},
                    EarlierPicture{"NoPictureIsMade", std::nullopt}),
    [](const testing::TestParamInfo<EarlierPicture>& info) { return info.param.name; });

}  // namespace
