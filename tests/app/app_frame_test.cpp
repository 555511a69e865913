// The frame and the loop: deferred actions behind the overlay, dropped
// files, the UI scale, the debounced regeneration, the window-rectangle
// autosave, the popups and what the frame puts on screen.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <stdexcept>

#include "tests/app/app_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::rampImage;

bool near(uint8_t a, int b, int tolerance = 2) {
  return std::abs(int(a) - b) <= tolerance;
}

TEST_F(AppTest, DroppingAPngWithABinOpensOnlyTheBinBehindTheOverlay) {
  start();
  const fs::path png = writePng("A.PNG", rampImage(8, 8));
  const std::string bin = fw::toUtf8(tree.root() / "B.Bin");
  const std::string pngText = fw::toUtf8(png);
  const char* paths[] = {pngText.c_str(), bin.c_str()};
  // onDrop only queues the two paths; nothing is opened until the next frame handles the queue.
  App::onDrop(context->window, 2, paths);
  EXPECT_EQ(app->droppedPaths.size(), 2u);
  frame();
  EXPECT_TRUE(app->droppedPaths.empty());
  // The overlay names the .Bin, so of the two dropped files the bin is the one taken and the PNG
  // is passed over.
  EXPECT_EQ(app->pendingMessage, "Loading B.Bin...");
  EXPECT_TRUE(app->overlayShown);
  EXPECT_TRUE(app->sourceName.empty());  // A.PNG was not opened
  // The overlay had its frame; this second frame runs the deferred open and clears both the action
  // and its message.
  frame();
  EXPECT_FALSE(app->pendingAction);
  EXPECT_TRUE(app->pendingMessage.empty());
}

TEST_F(AppTest, ADropWaitsWhileAPopupIsOpen) {
  start();
  app->pushNotice("first");
  frame();
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Notice"});
  const std::string png = fw::toUtf8(writePng("rock.png", rampImage(8, 8)));
  const char* paths[] = {png.c_str()};
  // The drop is queued while the Notice popup is open, and the frame below must leave it waiting
  // rather than open it behind the popup.
  App::onDrop(context->window, 1, paths);
  frame();
  EXPECT_EQ(app->droppedPaths.size(), 1u);
  EXPECT_TRUE(app->sourceName.empty());
}

TEST_F(AppTest, NonAsciiDroppedNameStaysItsBytes) {
  start();
  // The name mixes a valid two-byte UTF-8 sequence with a lone byte that is not valid UTF-8; the
  // queued path must give back exactly the bytes that were dropped.
  const std::string name = "caf\xc3\xa9 \xff.png";
  const std::string path = fw::toUtf8(tree.root()) + "/" + name;
  const char* paths[] = {path.c_str()};
  App::onDrop(context->window, 1, paths);
  ASSERT_EQ(app->droppedPaths.size(), 1u);
  EXPECT_EQ(app->droppedPaths[0].string(), path);
}

TEST_F(AppTest, TheOverlayIsDrawnBeforeTheActionRuns) {
  start();
  int runs = 0;
  // Deferring asks for a redraw so that a frame showing the overlay is drawn before the action
  // runs.
  app->deferWithMessage("Working...", [&runs] { ++runs; });
  EXPECT_TRUE(app->redrawRequested);
  frame();
  // The first frame only draws the overlay; the action is still waiting.
  EXPECT_EQ(runs, 0);
  // The box's fill, just inside its top-left corner at the window's centre.
  const fw::Image pixels = readFrame();
  const ImVec2 text = ImGui::CalcTextSize("Working...");
  // Centre minus half the text, minus the 14 pixels the box reaches beyond the text, plus 3 to
  // land inside the fill; with the window's 1280 width and text 70 pixels wide, x = 640 - 35 - 14
  // + 3 = 594.
  const int x = static_cast<int>(pixels.width / 2 - text.x / 2 - 14 + 3);
  const int y = static_cast<int>(pixels.height / 2 - text.y / 2 - 14 + 3);
  // Each of the red, green and blue channels must be within 4 of 20, the box's dark fill.
  EXPECT_TRUE(near(pixels.texel(x, y, 0), 20, 4) && near(pixels.texel(x, y, 1), 20, 4) &&
              near(pixels.texel(x, y, 2), 20, 4))
      << int(pixels.texel(x, y, 0)) << " " << int(pixels.texel(x, y, 1)) << " "
      << int(pixels.texel(x, y, 2));
  frame();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(app->pendingMessage.empty());
}

TEST_F(AppTest, ASecondDeferralReplacesTheFirst) {
  start();
  std::string ran;
  app->deferWithMessage("One...", [&ran] { ran += "1"; });
  frame();
  app->deferWithMessage("Two...", [&ran] { ran += "2"; });
  // The "One..." action never ran because the second deferral replaced it before its run frame.
  frame();  // the replacement shows its overlay first
  EXPECT_EQ(ran, "");
  frame();
  EXPECT_EQ(ran, "2");
}

TEST_F(AppTest, AnActionThatDefersAnotherLeavesItWaitingWithItsMessage) {
  start();
  std::string ran;
  app->deferWithMessage("Searching...", [this, &ran] {
    ran += "1";
    app->deferWithMessage("Reloading...", [&ran] { ran += "2"; });
  });
  // Frame one shows "Searching...", frame two runs it, and that run queues "Reloading..." with its
  // own overlay still to come.
  frames(2);
  EXPECT_EQ(ran, "1");
  EXPECT_EQ(app->pendingMessage, "Reloading...");
  // Again an overlay frame, then the run of the inner action.
  frames(2);
  EXPECT_EQ(ran, "12");
  EXPECT_TRUE(app->pendingMessage.empty());
}

TEST_F(AppTest, AFailingDeferredActionBecomesAnErrorPopup) {
  start();
  app->deferWithMessage("Reloading...", [] { throw std::runtime_error("disk gone"); });
  // The thrown exception is caught and queued as a message instead of ending the frame; its text
  // here joins the overlay's word, "failed:" and the exception's text.
  frames(2);
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text, "Reloading failed: disk gone");
  // The Error popup opens in the frame after the message was queued.
  frame();
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
}

TEST_F(AppTest, ContentScaleReportsAreClampedAndSmallChangesIgnored) {
  start();
  // Of the x and y scales the larger, 1.5, is requested; it is applied at the next frame.
  App::onContentScale(context->window, 1.25f, 1.5f);
  EXPECT_FLOAT_EQ(app->requestedUiScale, 1.5f);
  frame();
  EXPECT_FLOAT_EQ(app->uiScale, 1.5f);
  // Zero marks that no scale request is waiting.
  EXPECT_FLOAT_EQ(app->requestedUiScale, 0.0f);
  // A change of 0.0004 from the current 1.5 is too small and is dropped.
  App::onContentScale(context->window, 1.5004f, 1.0f);
  frame();
  EXPECT_FLOAT_EQ(app->uiScale, 1.5f);
  // A report of 6.0 is clamped to 4.0; the font size then reads 52, which is 13 per unit of scale.
  App::onContentScale(context->window, 6.0f, 6.0f);
  frame();
  EXPECT_FLOAT_EQ(app->uiScale, 4.0f);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 52.0f);
}

TEST_F(AppTest, UnchangedScaleOfOnePointZeroZeroZeroFourChangesNothing) {
  start();
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  // 1.0004 is within the ignored margin of 1.0, so no new font is built and the font pointer stays
  // the same.
  App::onContentScale(context->window, 1.0004f, 1.0f);
  frame();
  EXPECT_FLOAT_EQ(app->uiScale, 1.0f);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], font);  // the font was not rebuilt
}

// The vertical extent of bright pixels in the top bar's row.
int topBarTextHeight(const fw::Image& pixels, int rows) {
  int first = -1;
  int last = -1;
  // Only the first `rows` rows and the left half of each are searched, where the bar's text sits.
  for (int y = 0; y < rows && y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width / 2; ++x) {
      // A pixel counts as text when both red and green exceed 200.
      if (pixels.texel(x, y, 0) > 200 && pixels.texel(x, y, 1) > 200) {
        if (first < 0) first = y;
        last = y;
        // One bright pixel is enough to mark the row, so the rest of the row is skipped.
        break;
      }
    }
  }
  // Rows first through last inclusive; bright rows 8 to 19 give 12, and no bright row gives 0.
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(AppTest, TextIsTallerAtScaleTwo) {
  start();
  frame();
  const int normal = topBarTextHeight(readFrame(), 40);
  app->applyUiScale(2.0f);
  frame();
  // Twice as many rows are searched because the bar grows with the scale.
  const int doubled = topBarTextHeight(readFrame(), 80);
  EXPECT_GT(normal, 5);
  // More than one and a half times the height, leaving room for glyph rounding instead of asking
  // for exactly double.
  EXPECT_GT(doubled, normal * 3 / 2);
}

TEST_F(AppTest, AHeldSliderRegeneratesOnceAfterItIsLetGo) {
  start(Settings{}, writePng("rock.png", rampImage(32, 32)));
  const int normal = static_cast<int>(fw::PipelineNode::Normal);
  const uint64_t before = app->pipeline.recomputeCount(normal);
  // Two seconds of a value that changes every frame.
  for (int i = 0; i < 120; ++i) {
    // A new value every frame keeps the regeneration waiting.
    app->editedParams.normal.strength += 0.01;
    frame();
    advanceMs(16.7);
  }
  // Two seconds of changes have not recomputed the normal map once.
  EXPECT_EQ(app->pipeline.recomputeCount(normal), before);
  EXPECT_TRUE(app->editPending);
  // 16.7 + 20 = 36.7 ms after the last change is still too soon to regenerate.
  advanceMs(20.0);
  frame();
  EXPECT_EQ(app->pipeline.recomputeCount(normal), before);
  // At 56.7 ms the quiet time has passed, and exactly one recompute follows.
  advanceMs(20.0);
  frame();
  EXPECT_EQ(app->pipeline.recomputeCount(normal), before + 1);
  EXPECT_FALSE(app->editPending);
  // Later frames with no edit add no further recompute.
  advanceMs(100.0);
  frames(3);
  EXPECT_EQ(app->pipeline.recomputeCount(normal), before + 1);
}

TEST_F(AppTest, TheStyleFlagIsMirroredIntoTheSettingsAndSaved) {
  start();
  app->editedParams.hexrallyStyle = false;
  frame();
  EXPECT_FALSE(app->settings.exportSettings.hexrallyStyle);
  // The flag was written to the settings file during the frame, so nothing is left marked dirty.
  EXPECT_FALSE(app->settingsDirty);
  EXPECT_FALSE(readSettingsFile(settingsFile()).exportSettings.hexrallyStyle);
}

TEST_F(AppTest, TheWindowBlockIsWrittenOnceItSettlesAndAgainAtClose) {
  start();
  frame();
  app->trackWindow();
  EXPECT_TRUE(app->trackedWindow.valid);
  // The first tracked rectangle stamps its change time with the current clock.
  EXPECT_EQ(app->windowChangeTime, glfwNow);
  // 700 ms of tracking with no write yet: the rectangle has not settled long enough.
  for (int i = 0; i < 7; ++i) {
    advanceMs(100.0);
    app->trackWindow();
  }
  EXPECT_FALSE(fs::exists(settingsFile()));
  // At 760 ms the settle time has passed and the file is written.
  advanceMs(60.0);
  app->trackWindow();
  ASSERT_TRUE(fs::exists(settingsFile()));
  const Settings saved = readSettingsFile(settingsFile());
  EXPECT_TRUE(saved.window.valid);
  EXPECT_EQ(saved.window.width, app->trackedWindow.width);
  // -1 marks that no rectangle change is waiting to be saved.
  EXPECT_EQ(app->windowChangeTime, -1.0);
  // With the file removed and the rectangle unchanged, a later track writes nothing.
  fs::remove(settingsFile());
  advanceMs(1000.0);
  app->trackWindow();
  EXPECT_FALSE(fs::exists(settingsFile()));
  // The loop's end writes it again, changed or not.
  glfwSetWindowShouldClose(context->window, GLFW_TRUE);
  // The close flag is already set, so run ends at once, and its end writes the settings.
  app->run();
  EXPECT_TRUE(readSettingsFile(settingsFile()).window.valid);
}

TEST_F(AppTest, MessagesShowOneAtATimeInQueueOrder) {
  start();
  app->pushNotice("one");
  app->pushError("two");
  app->pushNotice("three");
  std::vector<std::string> titles;
  for (int i = 0; i < 3; ++i) {
    frames(2);  // an auto-sized popup takes its size in its second frame
    const std::vector<std::string> open = openPopups();
    ASSERT_EQ(open.size(), 1u);
    titles.push_back(open[0]);
    // OK removes the front message, letting the next one open in turn.
    ASSERT_TRUE(pressItem(open[0], {"OK"}));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Notice", "Error", "Notice"}));
  EXPECT_TRUE(app->messages.empty());
  frame();
  EXPECT_TRUE(openPopups().empty());
}

TEST_F(AppTest, ANoticeOffersItsFolderAsTheWorkFolder) {
  start();
  const fs::path work = tree.makeFolder("mods/work");
  // A notice carrying a folder path offers that folder, by its last name "work", as the Work
  // folder.
  app->messages.push_back(AppMessage{kMessageNotice, "textures resolved elsewhere", work});
  frames(2);
  ASSERT_TRUE(pressItem("Notice", {"Use work as Work folder"}));
  EXPECT_TRUE(app->messages.empty());
  EXPECT_EQ(app->settings.workFolder, work);
  // Taking the offer stores the folder and defers a reload behind the overlay.
  EXPECT_EQ(app->pendingMessage, "Reloading...");
}

TEST_F(AppTest, TheAtlasSuggestionWaitsForTheMessages) {
  start();
  app->pushError("first");
  app->showAtlasPopup = true;
  frame();
  // The Error message has the screen, so the atlas flag stays set and waiting.
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
  EXPECT_TRUE(app->showAtlasPopup);
  // Messages, the active item and the open popups are all cleared so the next frame has nothing in
  // front of the suggestion.
  app->messages.clear();
  ImGui::ClearActiveID();
  closeAllPopups();
  frame();
  EXPECT_EQ(openPopups(), std::vector<std::string>{"UV atlas detected"});
  // Opening the suggestion consumes its flag.
  EXPECT_FALSE(app->showAtlasPopup);
}

TEST_F(AppTest, TopBarOpenAsksForASourceImage) {
  start();
  dialogAnswers.push_back(writePng("picked.png", rampImage(8, 8)));
  ASSERT_TRUE(pressItem("root", {"Open..."}));
  // One file dialog was asked for, with this title.
  EXPECT_EQ(dialogTitles, std::vector<std::string>{"Open source image"});
  EXPECT_EQ(app->sourceName, "picked.png");
}

TEST_F(AppTest, TheCanvasShowsTheNormalMap) {
  start(Settings{}, writePng("rock.png", rampImage(32, 32)));
  // The map's own alpha would blend it with the canvas behind it.
  app->opaqueDisplay = true;
  // These two lines put fresh textures of every view on the GPU before the frames are drawn.
  app->refreshAllViews = true;
  app->uploadViews();
  frames(2);
  const fw::Image& normal = app->pipeline.output(fw::PipelineNode::Normal);
  // Tab 1 is the normal map, the one compared below.
  ASSERT_EQ(app->selectedTab, 1);
  // The fitted image sits centred in the canvas child.
  const ImGuiWindow* canvas = shownWindow("large");
  ASSERT_NE(canvas, nullptr);
  const float cx = canvas->ContentRegionRect.Min.x;
  const float cy = canvas->ContentRegionRect.Min.y;
  const float cw = canvas->ContentRegionRect.GetWidth();
  const float ch = canvas->ContentRegionRect.GetHeight();
  ASSERT_GT(cw, 0.0f);
  const float zoom = app->zoom;
  const fw::Image pixels = readFrame();
  int checked = 0;
  // A grid of 5 rows (ty 3, 10, 17, 24, 31) by 4 columns (tx 2, 11, 20, 29) gives 20 samples.
  for (int ty = 3; ty < 32; ty += 7) {
    for (int tx = 2; tx < 32; tx += 9) {
      // Each texel's centre on screen: the canvas origin, plus the pan, plus (texel + 0.5) times
      // the zoom.
      const int px = static_cast<int>(cx + app->pan[0] + (tx + 0.5f) * zoom);
      const int py = static_cast<int>(cy + app->pan[1] + (ty + 0.5f) * zoom);
      ASSERT_LT(px, cx + cw);
      ASSERT_LT(py, cy + ch);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(pixels.texel(px, py, c), normal.texel(tx, ty, c))
            << "texel " << tx << "," << ty << " channel " << c;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

TEST_F(AppTest, AThumbnailSelectsItsTab) {
  start(Settings{}, writePng("rock.png", rampImage(32, 32)));
  frame();
  float x, y, w, h;
  ASSERT_TRUE(windowRect("root/thumbs_", x, y, w, h));
  // The third thumbnail (AO): three columns of at least 128 pixels in.
  const float box = 128.0f;
  const float column = ImGui::CalcTextSize(kViewTabs[0].label).x;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The third box starts after the padding, two columns each as wide as its label or 128 pixels,
  // whichever is more, and two item spacings.
  const float aoLeft = x + style.WindowPadding.x + std::max(column, box) +
                       std::max(ImGui::CalcTextSize(kViewTabs[1].label).x, box) +
                       2.0f * style.ItemSpacing.x;
  // The click lands in the middle of the AO box.
  clickAt(aoLeft + box / 2.0f, y + style.WindowPadding.y + box / 2.0f);
  EXPECT_EQ(app->selectedTab, 2);
}

TEST_F(AppTest, TurningTheGutterOptionOffOffersTheAtlasSuggestion) {
  start(Settings{}, writePng("atlas.png", apptest::atlasImage(64)));
  ASSERT_TRUE(app->looksLikeUvAtlas());
  app->showAtlasPopup = false;
  app->editedParams.gutter.enabled = true;
  frame();
  // The 60 ms wait lets the debounced edit go through.
  advanceMs(60.0);
  frame();
  EXPECT_FALSE(app->showAtlasPopup);  // turning it on never offers it
  // Turning the option off during the frame, as its checkbox would, is what schedules the recheck.
  duringFrame = [this] { app->editedParams.gutter.enabled = false; };
  frame();
  duringFrame = nullptr;
  EXPECT_TRUE(app->atlasRecheck);
  advanceMs(60.0);
  frame();
  // Once the edit has settled the recheck has run and is cleared; the popup opens a frame later.
  EXPECT_FALSE(app->atlasRecheck);
  frame();
  EXPECT_EQ(openPopups(), std::vector<std::string>{"UV atlas detected"});
}

TEST_F(AppTest, HidingTheAtlasWarningSuppressesTheSuggestion) {
  Settings settings;
  settings.hideAtlasWarning = true;
  start(settings, writePng("atlas.png", apptest::atlasImage(64)));
  // Hiding the warning makes the check answer false even for an atlas image, so no suggestion is
  // raised.
  EXPECT_FALSE(app->looksLikeUvAtlas());
  EXPECT_FALSE(app->showAtlasPopup);
}

}  // namespace

namespace {

TEST_F(AppTest, AnExceptionInsideAFrameBecomesAnErrorAndTheLoopGoesOn) {
  start();
  // Whatever this dialog would return, it throws instead when Open... is pressed.
  app->services.dialogs.openFile =
      [](GLFWwindow*, const std::string&, const std::vector<fq::FileFilter>&, const fs::path&,
         std::string*) -> fq::DialogResult { throw std::runtime_error("dialog broke"); };
  frames(2);
  float x, y, w, h;
  ASSERT_TRUE(windowRect("root", x, y, w, h));
  const ImGuiStyle& style = ImGui::GetStyle();
  // 5 pixels inside the root window's padding, over its first item, Open....
  mouse.x = x + style.WindowPadding.x + 5.0f;
  mouse.y = y + style.WindowPadding.y + 5.0f;
  // Inside run: press and release on "Open...", then ask the loop to end.
  int turn = 0;
  // The first frame of run presses the mouse, the second releases it as a click, and the fourth
  // asks the loop to stop.
  duringFrame = [&] {
    ++turn;
    mouse.leftDown = turn == 1;
    if (turn == 4) glfwSetWindowShouldClose(context->window, GLFW_TRUE);
  };
  app->run();
  duringFrame = nullptr;
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text, "Unexpected error: dialog broke");
  // The window block is still written at the loop's end after the error.
  EXPECT_TRUE(readSettingsFile(settingsFile()).window.valid);
  frames(2);
  // The caught error shows as an Error popup on the following frames.
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
}

}  // namespace
