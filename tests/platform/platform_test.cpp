/*
 * Checks three areas. First, the window placement arithmetic: fitting a saved rectangle onto the
 * monitors' work areas, and shrinking a default size that is too large. Second, the GLFW context
 * wrapper: its hidden core-profile window, and that GLFW is shut down only when its last window is
 * closed. Third, finding the running program's folder.
 */
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/glfw_context.h"
#include "platform/program_folder.h"
#include "platform/window_placement.h"

namespace {

using fq::ScreenRect;

// The margin is 32 pixels on each side (1920 - 64 = 1856). A rectangle sticking out is moved in:
// 1920 - 1000 = 920 and 1040 - 700 = 340. At 1800 the rectangle overlaps hd by 120 pixels and
// right by 680, so it goes to right. Off to the right, it is clamped to 1920 + 1280 - 800 = 2400.
// With no areas it is centred on hd: (1920 - 1856) / 2 = 32 and (1040 - 300) / 2 = 370.
TEST(FitWindowRect, PlacesSavedRectanglesOnTheirMonitor) {
  const ScreenRect hd{0, 0, 1920, 1040};
  const ScreenRect right{1920, 0, 1280, 984};
  struct Case {
    const char* what;
    ScreenRect saved;
    std::vector<ScreenRect> areas;
    std::optional<ScreenRect> expected;
  };
  const Case cases[] = {
      {"larger than the area: shrunk with a margin",
       {0, 0, 3000, 2000},
       {hd},
       ScreenRect{0, 0, 1856, 976}},
      {"sticking out: moved inside", {1500, 900, 1000, 700}, {hd}, ScreenRect{920, 340, 1000, 700}},
      {"inside: kept", {100, 50, 800, 600}, {hd}, ScreenRect{100, 50, 800, 600}},
      {"largest overlap wins", {1800, 100, 800, 600}, {hd, right}, ScreenRect{1920, 100, 800, 600}},
      {"monitor gone: nearest area, clamped",
       {4000, 200, 800, 600},
       {hd, right},
       ScreenRect{2400, 200, 800, 600}},
      {"monitor gone above: nearest area",
       {300, -3000, 800, 600},
       {right, hd},
       ScreenRect{300, 0, 800, 600}},
      {"no areas: centred on the primary",
       {500, 500, 3000, 300},
       {},
       ScreenRect{32, 370, 1856, 300}},
      {"empty width: ignored", {0, 0, 0, 600}, {hd}, std::nullopt},
      {"empty height: ignored", {0, 0, 600, -1}, {hd}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fq::fitWindowRect(c.saved, c.areas, hd), c.expected) << c.what;
}

// Coordinates near INT_MAX must still give a rectangle inside the area, not values that wrapped
// around.
TEST(FitWindowRect, HugeCoordinatesDoNotOverflow) {
  const ScreenRect hd{0, 0, 1920, 1040};
  EXPECT_EQ(fq::fitWindowRect({2147483600, 2147483600, 2147483647, 2147483647}, {hd}, hd),
            (ScreenRect{64, 64, 1856, 976}));
}

// A size that fits leaves no placement. Too wide for 1300 - 64 gives width 1236 at 100 + 32, with
// y centred at 20 + (700 - 600) / 2 = 70. A zero area gives nothing. A 40x40 area shrinks the
// window to 1x1 at (40 - 1) / 2 = 19.
TEST(DefaultWindowPlacement, ShrinksAndCentresOnlyWhenTooLarge) {
  struct Case {
    ScreenRect work;
    int w, h;
    std::optional<ScreenRect> expected;
  };
  const Case cases[] = {
      {{0, 0, 1280, 720}, 1280, 800, ScreenRect{32, 32, 1216, 656}},
      {{0, 0, 1920, 1040}, 1280, 800, std::nullopt},
      {{100, 20, 1300, 700}, 1280, 600, ScreenRect{132, 70, 1236, 600}},
      {{0, 0, 0, 0}, 1280, 800, std::nullopt},
      {{0, 0, 40, 40}, 1280, 800, ScreenRect{19, 19, 1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fq::defaultWindowPlacement(c.work, c.w, c.h), c.expected) << c.work.width;
}

// glGetStringi being found shows that the GL 3 entry points load through the wrapper.
TEST(GlfwContext, HiddenCoreContextOfVersion33) {
  fq::GlfwContext context(fq::createGlfwWindow(16, 16, "hidden", false, true));
  EXPECT_EQ(glfwGetWindowAttrib(context.window, GLFW_VISIBLE), GLFW_FALSE);
  EXPECT_EQ(glfwGetWindowAttrib(context.window, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
  EXPECT_EQ(glfwGetWindowAttrib(context.window, GLFW_OPENGL_FORWARD_COMPAT), GLFW_TRUE);
  const int major = glfwGetWindowAttrib(context.window, GLFW_CONTEXT_VERSION_MAJOR);
  const int minor = glfwGetWindowAttrib(context.window, GLFW_CONTEXT_VERSION_MINOR);
  EXPECT_GE(major * 10 + minor, 33);
  context.makeCurrent();
  EXPECT_EQ(glfwGetCurrentContext(), context.window);
  EXPECT_NE(context.getProcAddress("glGetStringi"), nullptr);
}

// Destroying one of two contexts must leave GLFW running. The error is cleared first, so
// GLFW_NOT_INITIALIZED can only come from the glfwGetCurrentContext call after the last context is
// destroyed.
TEST(GlfwContext, GlfwEndsOnlyWithTheLastWindow) {
  auto first = std::make_unique<fq::GlfwContext>(fq::createGlfwWindow(16, 16, "a", false, true));
  auto second = std::make_unique<fq::GlfwContext>(fq::createGlfwWindow(16, 16, "b", false, true));
  first.reset();
  second->makeCurrent();
  EXPECT_EQ(glfwGetCurrentContext(), second->window);  // GLFW still running
  glfwGetError(nullptr);
  second.reset();
  EXPECT_EQ(glfwGetCurrentContext(), nullptr);
  EXPECT_EQ(glfwGetError(nullptr), GLFW_NOT_INITIALIZED);
}

TEST(GlfwContext, MainWindowIsShownAtTheSavedSize) {
  // The saved rectangle's size, 320x200, overrides the requested 640x480, and the window is shown.
  auto context = fq::createGlfwContext(640, 480, "main", ScreenRect{10, 10, 320, 200}, false);
  EXPECT_EQ(glfwGetWindowAttrib(context->window, GLFW_VISIBLE), GLFW_TRUE);
  int w = 0, h = 0;
  glfwGetWindowSize(context->window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
}

TEST(ProgramFolder, HoldsTheRunningProgram) {
  const std::filesystem::path folder = fq::programFolder();
  EXPECT_TRUE(folder.is_absolute());
  // The test binary is named platform_tests, so it must lie in the folder found.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "platform_tests"));
}

}  // namespace
