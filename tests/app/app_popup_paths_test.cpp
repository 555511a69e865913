// The top bar's mask controls and what it says of the mask with no image
// open, and the answers of the "UV atlas detected" popup, clicked where the
// frame draws them, with what the answers leave in the settings file for the
// next start.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "tests/app/app_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;
using apptest::readable;

constexpr const char* kAtlasPopup = "UV atlas detected";

class PopupPathsTest : public apptest::AppTest {
 protected:
  PopupPathsTest() { readFrameTexts(); }
};

TEST_F(PopupPathsTest, EachAtlasAnswerSetsTheGutterAndTheSavedWarningSetting) {
  struct Case {
    bool dontShowAgain;
    const char* button;
    bool gutterOn;
  };
  const Case cases[] = {{false, "Enable gutter-aware", true},
                        {true, "Enable gutter-aware", true},
                        {false, "Keep off", false},
                        {true, "Keep off", false}};
  const fs::path atlas = writePng("atlas.png", apptest::atlasImage(64));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.dontShowAgain ? ", don't show again" : ""));
    fs::remove(settingsFile());
    start(Settings{}, atlas);
    frames(2);
    ASSERT_EQ(openPopups(), std::vector<std::string>{kAtlasPopup});
    if (c.dontShowAgain) {
      ASSERT_TRUE(pressItem(kAtlasPopup, {"Don't show this again"}));
    }
    ASSERT_TRUE(pressItem(kAtlasPopup, {c.button}));
    frame();
    EXPECT_TRUE(openPopups().empty());

    EXPECT_EQ(app->editedParams.gutter.enabled, c.gutterOn);
    advanceMs(60.0);
    frame();
    EXPECT_EQ(app->pipeline.params().gutter.enabled, c.gutterOn);  // regenerated with it
    EXPECT_EQ(app->settings.hideAtlasWarning, c.dontShowAgain);
    EXPECT_TRUE(shown(std::string(c.dontShowAgain ? "[ ]" : "[x]") + " Show the atlas warning"))
        << frameText;

    // The next start reads the setting and asks again only when it is off.
    const Settings saved = readSettingsFile(settingsFile());
    EXPECT_EQ(saved.hideAtlasWarning, c.dontShowAgain);
    stop();
    start(saved, atlas);
    frames(2);
    EXPECT_EQ(openPopups().empty(), c.dontShowAgain);
    stop();
  }
}

TEST_F(PopupPathsTest, TheMaskLabelFollowsOpenAndClearMask) {
  start(Settings{}, writePng("rock.png", rampImage(64, 64)));
  frame();
  EXPECT_TRUE(shown("Mask: detected")) << frameText;
  EXPECT_FALSE(pressItem("root", {"Clear mask"}));  // nothing to clear

  dialogAnswers.push_back(writePng("uv.png", fw::Image(64, 64, 1)));
  ASSERT_TRUE(pressItem("root", {"Open mask..."}));
  EXPECT_EQ(dialogTitles, std::vector<std::string>{"Open UV mask"});
  ASSERT_TRUE(app->pipeline.mask());
  frame();
  EXPECT_TRUE(shown("Mask: supplied (uv.png)")) << frameText;

  const int maskNode = static_cast<int>(fw::PipelineNode::Mask);
  const uint64_t runs = app->pipeline.recomputeCount(maskNode);
  ASSERT_TRUE(pressItem("root", {"Clear mask"}));
  EXPECT_FALSE(app->pipeline.mask());
  EXPECT_TRUE(app->maskName.empty());
  EXPECT_EQ(app->pipeline.recomputeCount(maskNode), runs + 1);  // regenerated at once
  frame();
  EXPECT_TRUE(shown("Mask: detected")) << frameText;
  EXPECT_FALSE(pressItem("root", {"Clear mask"}));
}

// With no image open there is no mask to detect: the bar names only a mask
// the user applied, and "detected" comes with the image.
TEST_F(PopupPathsTest, WithNoImageOpenTheBarClaimsNoDetectedMask) {
  start();
  frame();
  EXPECT_TRUE(shown("No image loaded (use Open...")) << frameText;
  EXPECT_FALSE(shown("Mask:")) << frameText;

  dialogAnswers.push_back(writePng("uv.png", fw::Image(64, 64, 1)));
  ASSERT_TRUE(pressItem("root", {"Open mask..."}));
  ASSERT_TRUE(app->pipeline.mask());
  frame();
  EXPECT_TRUE(shown("Mask: supplied (uv.png)")) << frameText;
  ASSERT_TRUE(pressItem("root", {"Clear mask"}));
  frame();
  EXPECT_FALSE(shown("Mask:")) << frameText;

  dialogAnswers.push_back(writePng("rock.png", rampImage(64, 64)));
  ASSERT_TRUE(pressItem("root", {"Open..."}));
  frame();
  EXPECT_TRUE(shown("rock.png  64x64")) << frameText;
  EXPECT_TRUE(shown("Mask: detected")) << frameText;
}

TEST_F(PopupPathsTest, AtEightHundredPixelsALongSourceNameLeavesTheRightButtonsReachable) {
  const std::string name =
      "cliff_face_with_moss_and_lichen_from_the_northern_quarry_levels_second_pass.png";
  start(Settings{}, writePng(name, rampImage(64, 64)));
  glfwSetWindowSize(context->window, 800, 600);
  for (int tries = 0; tries < 100 && ImGui::GetIO().DisplaySize.x != 800.0f; ++tries) frame();
  ASSERT_EQ(ImGui::GetIO().DisplaySize.x, 800.0f);
  frame();

  for (const char* button : {"Command line", "About", "Quit Program"}) {
    SCOPED_TRACE(button);
    ImRect rect;
    ASSERT_TRUE(itemRect("root", {button}, rect));
    EXPECT_GE(rect.Min.x, 0.0f);
    EXPECT_LE(rect.Max.x, 800.0f);
  }
  ASSERT_TRUE(pressItem("root", {"About"}));
  frame();
  EXPECT_EQ(openPopups(), std::vector<std::string>{"About"});
  ASSERT_TRUE(pressItem("About", {"OK"}));

  // The name is cut short on the bar; hovering it shows it whole.
  const std::string line = name + "  64x64";
  frame();
  const std::string bar = readable(drawnText("root"));
  EXPECT_NE(bar.find(name.substr(0, 12)), std::string::npos) << bar;
  EXPECT_EQ(bar.find(readable(line)), std::string::npos) << bar;
  ImRect open;
  ASSERT_TRUE(itemRect("root", {"Open..."}, open));
  mouse.x = open.Max.x + 3.0f * ImGui::GetStyle().ItemSpacing.x;
  mouse.y = open.GetCenter().y;
  frames(2);
  EXPECT_EQ(readable(drawnText("##Tooltip_00")), readable(line));
}

}  // namespace
