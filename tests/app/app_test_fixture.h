#pragma once

// An App on a real GLFW window (under Xvfb when there is no display) with
// fake services: canned dialog answers, a steady clock and a GLFW clock that
// only move when the test moves them, and mouse input fed into each frame.
// Tests call frame() instead of App::run, click widgets where the frame
// draws them, and read the popup stack, the texts or the pixels of the frame
// just drawn.

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/imgui_session.h"
#include "core/image.h"
#include "tests/game/game_fixtures.h"

struct ImRect;
struct ImGuiWindow;

namespace apptest {

struct FrameTextLog;

// The mouse as the next frames see it, in window pixels.
struct MouseInput {
  float x = -1.0f;
  float y = -1.0f;
  bool leftDown = false;
  float wheel = 0.0f;  // notches, consumed by one frame
};

// One part of a widget's ID path: a label or an ID scope's name, or a
// number pushed as an ID scope (the rows of a list). Made implicitly, so a
// path reads {"export", "Save"} or {"missing", 0, "Locate..."}.
struct IdPart {
  IdPart(const char* text) : text(text) {}
  IdPart(std::string text) : text(std::move(text)) {}
  IdPart(int number) : number(number), isNumber(true) {}
  std::string text;
  int number = 0;
  bool isNumber = false;
};

class AppTest : public testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // Builds the App (the program folder is a fresh temporary folder).
  App& start(LoadedSettings settings = {}, const std::filesystem::path& startImage = {});
  void stop();

  // One frame of App::run without the wait and the swap, or of ownFrame
  // when that is set.
  void frame();
  void frames(int count);
  // One user-interface frame that draws only `draw`, inside a window of the
  // given name and size at the top left corner (no App::frame).
  void soloFrame(const char* windowName, ImVec2 size, const std::function<void()>& draw);
  // Moves both clocks on.
  void advanceMs(double milliseconds);
  // One left click at a window position: a frame pressed, a frame released.
  void clickAt(float x, float y);

  // The names of the open popups, outermost first.
  std::vector<std::string> openPopups() const;
  // Closes every open popup at once, as a fresh UI session starts, without
  // pressing anything in them.
  void closeAllPopups();
  // The rectangle of an ImGui window found by the start of its name.
  bool windowRect(const std::string& namePrefix, float& x, float& y, float& w, float& h) const;
  // A window drawn in the last frame, by its name ("root", a popup's title)
  // or, for a child window, by its own label ("controls", "info3d").
  ImGuiWindow* shownWindow(const std::string& name) const;
  // Clicks the widget at an ID path (the ID scopes pushed around it, then
  // its label) in that window, where it is drawn, after scrolling it into
  // view. False when the click did not press it: the widget is absent,
  // disabled or behind a modal popup. The last frame run is the release
  // that pressed it.
  bool pressItem(const std::string& window, std::initializer_list<IdPart> path);
  bool pressItem(const std::string& window, const std::vector<IdPart>& path);
  // The screen rectangle of the widget at an ID path in that window, as the
  // next frame (run here) lays it out; false when no such widget is drawn.
  bool itemRect(const std::string& window, const std::vector<IdPart>& path, ImRect& rect);
  // The same after scrolling the window until the widget is in view (as far
  // as it fits), as pressItem does before it clicks.
  bool scrollToItem(const std::string& window, const std::vector<IdPart>& path, ImRect& rect);
  // Presses "OK" on each message popup in turn; their titles, in order.
  std::vector<std::string> dismissMessages();
  // From now on every frame logs its texts into frameText. The log lays out
  // every widget, also those scrolled out of view and the rows of long lists.
  void readFrameTexts();
  // Whether the last frame drew the text in the main window (frameText).
  bool shown(const std::string& text) const;
  // The characters that the last frame drew in a window (named as for
  // shownWindow; a tooltip is "##Tooltip_00"), in the order drawn, with a
  // line break wherever the next one is on another line. A space draws
  // nothing and is not in it, nor is a character that the window's edge
  // cut off: what is here is what a user can read.
  std::string drawnText(const std::string& window) const;
  // The same with a space wherever a gap of half a space's width or more
  // lies between two characters of a line: the words as a user reads them.
  std::string drawnWords(const std::string& window) const;
  // The frame just drawn (top row first), read from the back buffer, and
  // the 3D view's render target as the last frame drew it. Both wait for the
  // GL work to finish first: the driver may still be drawing (Mesa's
  // llvmpipe draws on worker threads), and a read through the read binding
  // alone can see the render unfinished when the machine is busy.
  fw::Image readFrame() const;
  fw::Image readPreview() const;

  // The settings file that the App writes.
  std::filesystem::path settingsFile() const;
  // A PNG file under the temporary tree.
  std::filesystem::path writePng(const std::string& name, const fw::Image& image) const;
  // Settings naming the game folder "Game" of the temporary tree, written
  // here with one POD (System/ART.POD, listed in pod.ini) holding `files`.
  Settings gameWith(const std::vector<fytest::PodFile>& files) const;

  fytest::TempTree tree;
  std::filesystem::path programFolder;
  std::unique_ptr<fq::GlfwContext> context;
  std::unique_ptr<fyapp::ImGuiSession> ui;
  std::unique_ptr<App> app;

  std::chrono::steady_clock::time_point steadyNow{std::chrono::hours(1)};
  double glfwNow = 100.0;
  MouseInput mouse;
  // After readFrameTexts(): the texts that the last frame drew in the main
  // window through ImGui's widgets, scrolled out of view or not, as the
  // library's text log writes them: a row of items on one line, a button as
  // "[ label ]", a checkbox as "[x] label" or "[ ] label", a header as
  // "### label ###". Neither the popups nor texts drawn straight into a draw
  // list (list rows, canvas hints) are in it.
  std::string frameText;
  // Run inside the next frames where the panels would run (after the frame
  // noted its state), as an edit made by a widget.
  std::function<void()> duringFrame;
  // When set, frame() runs this instead of App::frame: a test that draws a
  // panel alone (with soloFrame) clicks and presses in it as in the App.
  std::function<void()> ownFrame;
  // Answers of the open-file and folder dialogs, first in first out; an
  // empty queue answers "cancelled". The titles asked are recorded.
  std::deque<std::optional<std::filesystem::path>> dialogAnswers;
  std::vector<std::string> dialogTitles;
  std::vector<std::string> yesNoQuestions;
  bool yesNoAnswer = false;

 private:
  ImRect itemRect(ImGuiWindow* window, ImGuiID id);
  std::string drawnCharacters(const std::string& window, bool spaces) const;
  static ImGuiID itemId(const ImGuiWindow* window, const std::vector<IdPart>& path);
  std::unique_ptr<FrameTextLog> textLog;
};

// The text without its spaces and line breaks: what AppTest::drawnText
// keeps of it, the lines of a wrapped text run together.
std::string readable(std::string text);

// A w x h RGB image of bright ramps: every map has detail, and nothing is
// dark enough to look like a UV atlas's gutter.
fw::Image rampImage(int width, int height);

// A side x side RGB image of bright pieces on a dark ground: the gutter
// report calls it a UV atlas.
fw::Image atlasImage(int side);

// The bytes of a BIN model of one textured unit square per texture name,
// all on the same four corners, each corner at texture coordinate 0, 0:
// enough for the lists and scans, which read only the texture names.
fytest::Bytes texturedSquares(const std::vector<std::string>& textures);

// The bytes of a BIN model of flat 2 x 2 ft squares side by side along x,
// centred on x = 0, one per texture name, each mapped whole onto its
// texture and with a front and a back face.
fytest::Bytes squaresModel(const std::vector<std::string>& textures);

// The PNG bytes of an 8 x 8 image of one colour.
fytest::Bytes solidPng(std::vector<uint8_t> rgb);

// The texts of the export panel's result lines, in order.
std::vector<std::string> resultTexts(const App& app);

// Each message as its kind (kMessageError 0, kMessageNotice 1), a space and
// its text.
std::vector<std::string> kindsAndTexts(const std::vector<AppMessage>& messages);

}  // namespace apptest
