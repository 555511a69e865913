#pragma once

// An App on a real GLFW window (under Xvfb when there is no display) with
// fake services: canned dialog answers, a steady clock and a GLFW clock that
// only move when the test moves them, and mouse input fed into each frame.
// Tests call frame() instead of App::run and read the popup stack or the
// pixels of the frame just drawn.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/imgui_session.h"
#include "core/image.h"
#include "tests/game/game_fixtures.h"

namespace apptest {

// The mouse as the next frames see it, in window pixels.
struct MouseInput {
  float x = -1.0f;
  float y = -1.0f;
  bool leftDown = false;
  float wheel = 0.0f;  // notches, consumed by one frame
};

class AppTest : public testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // Builds the App (the program folder is a fresh temporary folder).
  App& start(Settings settings = Settings{}, const std::filesystem::path& startImage = {});
  void stop();

  // One frame of App::run without the wait and the swap.
  void frame();
  void frames(int count);
  // Moves both clocks on.
  void advanceMs(double milliseconds);
  // One left click at a window position: a frame pressed, a frame released.
  void clickAt(float x, float y);

  // The names of the open popups, outermost first.
  std::vector<std::string> openPopups() const;
  // The rectangle of an ImGui window found by the start of its name.
  bool windowRect(const std::string& namePrefix, float& x, float& y, float& w, float& h) const;
  // The frame just drawn (top row first), read from the back buffer.
  fw::Image readFrame() const;

  // The settings file that the App writes.
  std::filesystem::path settingsFile() const;
  // A PNG file under the temporary tree.
  std::filesystem::path writePng(const std::string& name, const fw::Image& image) const;

  fytest::TempTree tree;
  std::filesystem::path programFolder;
  std::unique_ptr<fq::GlfwContext> context;
  std::unique_ptr<fyapp::ImGuiSession> ui;
  std::unique_ptr<App> app;

  std::chrono::steady_clock::time_point steadyNow{std::chrono::hours(1)};
  double glfwNow = 100.0;
  MouseInput mouse;
  // Run inside the next frames where the panels would run (after the frame
  // noted its state), as an edit made by a widget.
  std::function<void()> duringFrame;
  // Answers of the open-file and folder dialogs, first in first out; an
  // empty queue answers "cancelled". The titles asked are recorded.
  std::deque<std::optional<std::filesystem::path>> dialogAnswers;
  std::vector<std::string> dialogTitles;
  std::vector<std::string> yesNoQuestions;
  bool yesNoAnswer = false;
};

// A w x h RGB image of bright ramps: every map has detail, and nothing is
// dark enough to look like a UV atlas's gutter.
fw::Image rampImage(int width, int height);

}  // namespace apptest
