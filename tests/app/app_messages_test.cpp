// The message queue and the modal popups: one popup at a time whatever asks
// for one in the same frame, no message queued twice while it waits, a map
// over the texture limit reported once per source, a frame that fails every
// time shown in its Error popup while the loop keeps waiting, dialogs that
// cannot be shown saying why, and the command-line box with the names of
// the built programs.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "cli/help_text.h"
#include "game/texture_list.h"
#include "tests/app/app_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;

constexpr const char* kDialogFailure =
    "Could not open the file dialog: zenity could not be started: No such file or directory";

class MessagesTest : public apptest::AppTest {
 protected:
  // The popup on screen, as "Name" or, for a message, "Name: text"; then it
  // is closed: a message by its OK button, any other popup by the library.
  std::string closeShownPopup() {
    frames(2);  // an auto-sized popup takes its size in its second frame
    const std::vector<std::string> open = openPopups();
    if (open.size() != 1) return open.empty() ? "(none)" : "(several)";
    const std::string name = open[0];
    if (name != "Error" && name != "Notice") {
      closeAllPopups();
      return name;
    }
    const std::string shown = name + ": " + app->messages.front().text;
    if (!pressItem(name, {"OK"})) return "(no OK button)";
    return shown;
  }

  // Every file and folder dialog fails as a missing zenity does; the titles
  // asked are recorded.
  void failAllDialogs() {
    const auto fail = [this](const std::string& title, std::string* error) -> fq::DialogResult {
      dialogTitles.push_back(title);
      if (error != nullptr) *error = kDialogFailure;
      return std::nullopt;
    };
    fq::DialogBackend& dialogs = app->services.dialogs;
    dialogs.openFile = [fail](GLFWwindow*, const std::string& title,
                              const std::vector<fq::FileFilter>&, const fs::path&,
                              std::string* error) { return fail(title, error); };
    dialogs.chooseFolder = [fail](GLFWwindow*, const std::string& title, std::string* error) {
      return fail(title, error);
    };
    dialogs.saveFile = [fail](GLFWwindow*, const std::string& title,
                              const std::vector<fq::FileFilter>&, const fs::path&,
                              const std::string&,
                              std::string* error) { return fail(title, error); };
  }
};

// The popups that a button asks for by setting a flag of the App.
struct PopupRequest {
  const char* name;
  bool App::*flag;
};

constexpr PopupRequest kPopupRequests[] = {{"Overwrite files?", &App::openOverwritePopup},
                                           {"About", &App::showAbout},
                                           {"Command line", &App::showCommandLine}};

TEST_F(MessagesTest, AMessageAndAnotherPopupInOneFrameBothShowAndTheQueueGoesOn) {
  start();
  for (const PopupRequest& request : kPopupRequests) {
    SCOPED_TRACE(request.name);
    duringFrame = [this, &request] {
      app->pushError("first");
      (*app).*request.flag = true;
    };
    frame();
    duringFrame = nullptr;
    EXPECT_EQ(closeShownPopup(), "Error: first");
    // A message that comes while the other popup is open waits for it.
    frame();
    app->pushNotice("second");
    EXPECT_EQ(closeShownPopup(), request.name);
    app->pushError("third");
    EXPECT_EQ(closeShownPopup(), "Notice: second");
    EXPECT_EQ(closeShownPopup(), "Error: third");
    EXPECT_EQ(closeShownPopup(), "(none)");
    EXPECT_FALSE((*app).*request.flag);
  }
}

TEST_F(MessagesTest, TheAtlasSuggestionWaitsWhileAnotherPopupIsOpen) {
  start();
  app->showAbout = true;
  app->showAtlasPopup = true;
  EXPECT_EQ(closeShownPopup(), "About");
  EXPECT_EQ(closeShownPopup(), "UV atlas detected");
}

TEST_F(MessagesTest, AMessageIdenticalToOneWaitingIsNotQueuedAgain) {
  start();
  app->pushError("disk full");
  app->pushError("disk full");
  app->pushNotice("disk full");  // another kind is another message
  app->pushError("disk gone");
  app->pushError("disk full");
  ASSERT_EQ(app->messages.size(), 3u);
  EXPECT_EQ(closeShownPopup(), "Error: disk full");
  app->pushError("disk full");  // no longer waiting: queued again
  EXPECT_EQ(closeShownPopup(), "Notice: disk full");
  EXPECT_EQ(closeShownPopup(), "Error: disk gone");
  EXPECT_EQ(closeShownPopup(), "Error: disk full");
  EXPECT_EQ(closeShownPopup(), "(none)");
}

TEST_F(MessagesTest, MapsOverTheTextureLimitAreReportedOncePerSource) {
  start();
  app->maxTextureSize = 16;
  const std::string error =
      "Cannot show these maps: they are larger than this GPU's texture limit of 16 pixels: ";
  app->openTextureFile(writePng("big.png", rampImage(32, 32)));
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text.rfind(error, 0), 0u) << app->messages[0].text;
  EXPECT_NE(app->messages[0].text.find("Normal 32x32"), std::string::npos);
  EXPECT_EQ(closeShownPopup(), "Error: " + app->messages[0].text);
  // Slider moves regenerate the same source: nothing more to say.
  for (int move = 0; move < 3; ++move) {
    app->editedParams.normal.strength += 0.5;
    frame();
    advanceMs(60.0);
    frame();
  }
  EXPECT_TRUE(app->messages.empty());
  EXPECT_EQ(app->viewTextures[1].width, 0);  // never uploaded
  // A new source is reported again.
  app->openTextureFile(writePng("bigger.png", rampImage(24, 24)));
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_NE(app->messages[0].text.find("Normal 24x24"), std::string::npos);
}

// Runs the loop for `turns` turns. Each turn's wait is recorded in `waits`
// and calls onTurn with the turn's number (from 1) before its frame.
void runTurns(App& app, std::size_t turns, std::vector<double>& waits,
              const std::function<void(std::size_t)>& onTurn = {}) {
  std::size_t turn = 0;
  app.services.waitEvents = [&](double seconds) {
    waits.push_back(seconds);
    ++turn;
    if (onTurn) onTurn(turn);
    if (turn == turns) glfwSetWindowShouldClose(app.window(), GLFW_TRUE);
    glfwPollEvents();
  };
  app.run();
  app.services.waitEvents = [](double) { glfwPollEvents(); };
  glfwSetWindowShouldClose(app.window(), GLFW_FALSE);
}

TEST_F(MessagesTest, AFrameThatFailsEveryTimeShowsItsErrorAndTheLoopStillWaits) {
  start();
  readFrameTexts();
  // Every frame fails after its panels and before its popups, where the
  // debounce reads the clock.
  app->services.steadyNow = []() -> std::chrono::steady_clock::time_point {
    throw std::runtime_error("broken clock");
  };
  const std::string error = "Unexpected error: broken clock";
  std::vector<double> waits;
  runTurns(*app, 4, waits);
  EXPECT_EQ(waits, std::vector<double>(4, 0.05));  // never a turn without the wait
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text, error);
  // The last frame drew the Error, and rendered it.
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
  EXPECT_NE(shownWindow("Error"), nullptr);
  EXPECT_TRUE(shown(error)) << frameText;
  EXPECT_EQ(GImGui->FrameCountRendered, GImGui->FrameCount);

  // OK answers it, while the frames still fail; the next failure is told
  // again.
  float x, y, w, h;
  ASSERT_TRUE(windowRect("Error", x, y, w, h));
  const ImGuiStyle& style = ImGui::GetStyle();
  mouse.x = x + style.WindowPadding.x + 10.0f;
  mouse.y = y + h - style.WindowPadding.y - 5.0f;
  std::vector<std::size_t> queued;
  waits.clear();
  runTurns(*app, 6, waits, [&](std::size_t turn) {
    queued.push_back(app->messages.size());
    mouse.leftDown = turn == 2;
  });
  EXPECT_EQ(waits, std::vector<double>(6, 0.05));
  EXPECT_EQ(queued, (std::vector<std::size_t>{1, 1, 1, 0, 1, 1}));
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
  EXPECT_TRUE(shown(error)) << frameText;
}

// Fails every user-interface frame as soon as it has started.
struct FailingFrames {
  FailingFrames() {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = [](ImGuiContext*, ImGuiContextHook*) {
      throw std::runtime_error("frame broke");
    };
    id = ImGui::AddContextHook(GImGui, &hook);
  }
  ~FailingFrames() { ImGui::RemoveContextHook(GImGui, id); }
  ImGuiID id = 0;
};

TEST_F(MessagesTest, AFailureOfThePopupFrameItselfEndsItsFrameAndTheLoopGoesOn) {
  start();
  readFrameTexts();
  std::vector<double> waits;
  {
    const FailingFrames failing;
    runTurns(*app, 5, waits);
  }
  EXPECT_EQ(waits, std::vector<double>(5, 0.05));
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text, "Unexpected error: frame broke");
  EXPECT_FALSE(GImGui->WithinFrameScope);
  // Once the frames work again, the Error is drawn.
  runTurns(*app, 3, waits);
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
  EXPECT_TRUE(shown("Unexpected error: frame broke")) << frameText;
}

// A button that asks for a file or folder: its window and ID path, and
// what makes the panel show it.
struct DialogButton {
  const char* window;
  std::vector<apptest::IdPart> path;
  std::function<void(App&)> show = [](App&) {};
};

TEST_F(MessagesTest, EveryDialogThatCannotBeShownSaysWhy) {
  Settings settings;
  settings.exportSettings.extras = true;
  start(settings, writePng("rock.png", rampImage(16, 16)));
  failAllDialogs();
  const DialogButton buttons[] = {
      {"root", {"Open..."}},
      {"root", {"Open mask..."}},
      {"controls", {"gametop", "Choose game folder..."}},
      {"controls", {"gametop", "workfolder", "Work folder..."}},
      {"controls", {"game", "Open .bin..."}},
      {"controls", {"presets", "Save preset..."}},
      {"controls", {"presets", "Load preset..."}},
      {"controls", {"export", "Change...##folder"}},
      {"controls", {"export", "Change...##extras"}},
      {"controls", {"export", "Use my own AO file..."}},
      {"controls",
       {"game", "Folder..."},
       [](App& a) { a.settings.textureSource = fy::kGameArtSource; }},
      {"controls",
       {"game", "Change...##texfolder"},
       [](App& a) { a.settings.textureSource = fy::kTextureFolderSource; }},
  };
  for (const DialogButton& button : buttons) {
    SCOPED_TRACE(button.path.back().text);
    button.show(*app);
    dialogTitles.clear();
    ASSERT_TRUE(pressItem(button.window, button.path));
    EXPECT_EQ(dialogTitles.size(), 1u);
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->messages[0].kind, kMessageError);
    EXPECT_EQ(app->messages[0].text, kDialogFailure);
    app->messages.clear();
    closeAllPopups();
  }
}

TEST_F(MessagesTest, LocateThatCannotShowItsDialogSaysWhyInThePanel) {
  start();
  failAllDialogs();
  app->modelMissing = {fy::MissingTexture{"MOSS.PNG", "TREE.BIN"}};
  ownFrame = [this] {
    soloFrame("own", ImVec2(600, 600), [this] {
      ImGui::SetNextItemOpen(true);
      app->drawMissingTexturesPanel();
    });
  };
  ASSERT_TRUE(pressItem("own", {"missing", 0, "Locate..."}));
  EXPECT_EQ(dialogTitles, std::vector<std::string>{"Locate the texture (PNG, TGA or RAW)"});
  EXPECT_EQ(app->missingStatus, kDialogFailure);
}

// The width of the longest line of a text.
float longestLineWidth(const std::string& text) {
  std::istringstream lines(text);
  float widest = 0.0f;
  for (std::string line; std::getline(lines, line);) {
    widest = std::max(widest, ImGui::CalcTextSize(line.c_str()).x);
  }
  return widest;
}

TEST_F(MessagesTest, TheCommandLineHelpScrollsToTheEndOfItsLongestLine) {
  start();
  app->showCommandLine = true;
  frames(2);
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Command line"});
  const ImGuiWindow* box = shownWindow("Command line");
  ASSERT_NE(box, nullptr);
  const float widest = longestLineWidth(fwrun::helpText());
  ASSERT_GT(widest, box->ContentRegionRect.GetWidth());  // the box alone would cut it
  // The text field: a child of the box or of a view inside it.
  ImGuiWindow* field = shownWindow("##clihelp");
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(std::string(field->Name).rfind("Command line/", 0), 0u) << field->Name;
  EXPECT_GE(field->Size.x, widest + 2.0f * ImGui::GetStyle().FramePadding.x);
  // Scrolled fully right, the field's right edge (and so the end of the
  // longest line) is inside what the box shows.
  ImGuiWindow* view = field->ParentWindow;
  ASSERT_NE(view, box);
  EXPECT_TRUE(view->ScrollbarX);
  // The wheel over the field scrolls the view down.
  mouse.x = view->InnerRect.GetCenter().x;
  mouse.y = view->InnerRect.GetCenter().y;
  mouse.wheel = -1.0f;
  frames(2);
  EXPECT_GT(view->Scroll.y, 0.0f);
  ImGui::SetScrollX(view, view->ScrollMax.x);
  frame();
  EXPECT_LE(field->Rect().Max.x, view->InnerRect.Max.x + 1.0f);
  EXPECT_GE(field->Rect().Max.x, field->Pos.x + widest);
  EXPECT_LE(view->InnerRect.Max.x, box->InnerRect.Max.x + 1.0f);
}

// The words of a text that name a program: those that start with the
// desktop program's file name in any letter case, and those with ".exe" in
// them, each without the punctuation of its sentence around it.
std::vector<std::string> programNames(const std::string& text) {
  const auto lower = [](std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
  };
  const std::string stem = lower(BRINDLEMOOR_APP_FILE_NAME);
  std::istringstream words(text);
  std::vector<std::string> names;
  for (std::string word; words >> word;) {
    const std::size_t first = word.find_first_not_of("(\"'");
    const std::size_t last = word.find_last_not_of(".,;:!?)\"'");
    if (first == std::string::npos || last == std::string::npos || last < first) continue;
    word = word.substr(first, last - first + 1);
    const std::string key = lower(word);
    if (key.rfind(stem, 0) == 0 || key.find(".exe") != std::string::npos) names.push_back(word);
  }
  return names;
}

TEST_F(MessagesTest, TheCommandLineBoxNamesTheFilesOfTheBuiltPrograms) {
  start();
  app->showCommandLine = true;
  frames(2);
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Command line"});
  const std::string shown = drawnWords("Command line");
  const std::vector<std::string> names = programNames(shown);
  const std::vector<std::string> built = {BRINDLEMOOR_CLI_FILE_NAME, BRINDLEMOOR_APP_FILE_NAME};
  const auto holds = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const std::string& name : built) EXPECT_TRUE(holds(names, name)) << name << "\n" << shown;
  for (const std::string& name : names) {
    EXPECT_TRUE(holds(built, name)) << name << " is not a built program\n" << shown;
  }
}

}  // namespace
