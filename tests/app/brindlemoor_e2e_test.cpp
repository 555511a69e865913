// The built desktop program as a black box on the test's X display: its
// command line and its help, its start-up failure, a real session that
// shows the normal map of the texture it was started with and ends on the
// window manager's close request, and a session started with the standard
// streams closed.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "app/version.h"
#include "core/image_files.h"
#include "core/pipeline.h"
#include "tests/cli/cli_process.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/game_fixtures.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program copied into a fresh folder, so that its settings file lands
// there and nowhere else.
struct ProgramCopy {
  fytest::TempTree tree;
  fs::path program = tree.makeFolder("bin") / "Brindlemoor";
  ProgramCopy() { fs::copy_file(BRINDLEMOOR_APP_PROGRAM, program); }
  fs::path settingsFile() const { return program.parent_path() / "Brindlemoor_settings.json"; }
};

TEST(BrindlemoorProgram, TwoArgumentsGiveTheUsageLine) {
  const ProgramCopy copy;
  fwtest::ProcessSetup setup;
  setup.program = copy.program;
  const fwtest::ProcessResult result = fwtest::runProcess(setup, {"a.png", "b.png"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n");
  EXPECT_FALSE(fs::exists(copy.settingsFile()));
}

// Help needs no display: it is printed before anything else starts.
TEST(BrindlemoorProgram, HelpPrintsTheUsageWithoutADisplay) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const ProgramCopy copy;
    fwtest::ProcessSetup setup;
    setup.program = copy.program;
    setup.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    const fwtest::ProcessResult result = fwtest::runProcess(setup, {option});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind("usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n\n", 0), 0u)
        << result.out;
    EXPECT_NE(result.out.find("BrindlemoorCLI --help"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(copy.settingsFile()));
  }
}

TEST(BrindlemoorProgram, NoDisplayEndsWithTheStartUpError) {
  const ProgramCopy copy;
  fwtest::ProcessSetup setup;
  setup.program = copy.program;
  setup.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  const fwtest::ProcessResult result = fwtest::runProcess(setup, {});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err.rfind("Brindlemoor: GLFW initialisation failed", 0), 0u) << result.err;
}

// The App that would show the Notice about the settings file is never
// built: the Notice goes with the start-up error, so the user learns where
// the file went.
TEST(BrindlemoorProgram, TheSettingsNoticeGoesWithTheStartUpError) {
  const ProgramCopy copy;
  std::ofstream(copy.settingsFile(), std::ios::binary) << "[1]";
  fwtest::ProcessSetup setup;
  setup.program = copy.program;
  setup.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  const fwtest::ProcessResult result = fwtest::runProcess(setup, {});
  EXPECT_EQ(result.exitCode, 1);
  const std::string file = copy.settingsFile().string();
  const std::string notice = "Brindlemoor: Could not read the settings file " + file +
                             ": it holds a JSON array, not an object. It was moved to " + file +
                             ".unreadable; defaults are used.\n";
  EXPECT_EQ(result.err.rfind("Brindlemoor: GLFW initialisation failed", 0), 0u) << result.err;
  ASSERT_GE(result.err.size(), notice.size());
  EXPECT_EQ(result.err.substr(result.err.size() - notice.size()), notice);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

// The top-level window whose name is the program's title.
Window findWindow(Display* display, Window parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (found == 0) found = findWindow(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// How many pixels of the window have exactly this colour.
long countColour(Display* display, Window window, const uint8_t rgb[3]) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return 0;
  }
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<uint8_t>((pixel >> shift) & 0xff);
  };
  long count = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      if (channel(pixel, image->red_mask) == rgb[0] &&
          channel(pixel, image->green_mask) == rgb[1] &&
          channel(pixel, image->blue_mask) == rgb[2]) {
        ++count;
      }
    }
  }
  XDestroyImage(image);
  return count;
}

void askToClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The exit code, or nothing when the program is still running at the deadline.
std::optional<int> waitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// A private X server for the session, so that no window of another test
// can cover the program's window while its pixels are read.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>(fd.c_str()),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>("1280x1024x24"),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    close(fds[1]);
    // The server writes its display number and a line feed once it is ready.
    std::string number;
    char c = 0;
    while (pid_ != 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateDisplay() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// Ends a child that a failed assertion left running.
struct ChildGuard {
  pid_t pid = 0;
  ~ChildGuard() {
    if (pid == 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// This process's environment with DISPLAY replaced.
std::vector<std::string> environmentWithDisplay(const std::string& display) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("DISPLAY=", 0) != 0) variables.emplace_back(*entry);
  }
  variables.push_back("DISPLAY=" + display);
  return variables;
}

// The program on a private X server: started with its arguments, watched
// through its window's pixels, and closed as a window manager closes it.
class ProgramSession {
 public:
  // With `closedStreams`, the program starts with the descriptors 0, 1 and
  // 2 closed, as a desktop launcher or "<&- >&- 2>&-" may start it.
  ProgramSession(const fs::path& program, const std::vector<std::string>& args,
                 bool closedStreams = false) {
    if (server_.name().empty()) return;
    display_ = XOpenDisplay(server_.name().c_str());
    if (display_ == nullptr) return;
    std::vector<std::string> variables = environmentWithDisplay(server_.name());
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = STDIN_FILENO; closedStreams && fd <= STDERR_FILENO; ++fd) {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0) {
      child_.pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramSession() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  bool running() const { return child_.pid != 0; }
  bool hasWindow() const { return window_ != 0; }

  // Waits up to a minute until the program's window shows at least `least`
  // pixels of this colour; the count last seen (0 without a window).
  long waitForColour(const uint8_t rgb[3], long least) {
    long shown = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && shown < least) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (window_ == 0)
        window_ = findWindow(display_, DefaultRootWindow(display_), fyapp::kWindowTitle);
      if (window_ != 0) shown = countColour(display_, window_, rgb);
    }
    return shown;
  }

  // Waits up to a minute until the program's window is mapped; whether it is.
  bool waitForWindow() {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      if (window_ == 0)
        window_ = findWindow(display_, DefaultRootWindow(display_), fyapp::kWindowTitle);
      XWindowAttributes attributes;
      if (window_ != 0 && XGetWindowAttributes(display_, window_, &attributes) &&
          attributes.map_state == IsViewable) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // What the running program's descriptor is open on, as the system names
  // it ("/dev/null", "socket:[...]"); empty when it is not open.
  std::string descriptorTarget(int fd) const {
    const fs::path link = "/proc/" + std::to_string(child_.pid) + "/fd/" + std::to_string(fd);
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
  }

  // The window manager's close request; the exit code, or nothing when the
  // program still runs half a minute later.
  std::optional<int> close() {
    askToClose(display_, window_);
    const std::optional<int> exitCode = waitForExit(child_.pid, std::chrono::seconds(30));
    if (exitCode) child_.pid = 0;
    return exitCode;
  }

 private:
  PrivateDisplay server_;
  Display* display_ = nullptr;
  ChildGuard child_;
  Window window_ = 0;
};

// A flat source: its normal map is one colour, easy to find on screen.
fw::Image flatImage() {
  fw::Image image(64, 64, 3);
  std::fill(image.pixels.begin(), image.pixels.end(), 150);
  return image;
}

TEST(BrindlemoorProgram, ShowsTheNormalMapAndClosesOnTheWindowManagersRequest) {
  const ProgramCopy copy;
  const fs::path texture = copy.tree.root() / "flat.png";
  fw::savePng(texture, flatImage());

  // The colour the normal tab must show, from the same pipeline.
  uint8_t expected[3];
  {
    fw::Pipeline pipeline(fwtest::glContext());
    pipeline.setSource(flatImage());
    pipeline.run();
    const fw::Image& normal = pipeline.output(fw::PipelineNode::Normal);
    ASSERT_TRUE(normal.channels == 3 || normal.texel(32, 32, 3) == 255);
    for (int c = 0; c < 3; ++c) expected[c] = normal.texel(32, 32, c);
  }

  ProgramSession session(copy.program, {texture.string()});
  ASSERT_TRUE(session.running()) << "Xvfb or the program did not start";
  const long shown = session.waitForColour(expected, 40000);
  ASSERT_TRUE(session.hasWindow()) << "no window titled " << fyapp::kWindowTitle;
  EXPECT_GE(shown, 40000) << "normal map colour " << int(expected[0]) << "," << int(expected[1])
                          << "," << int(expected[2]);

  const std::optional<int> exitCode = session.close();
  ASSERT_TRUE(exitCode.has_value()) << "the program did not end on the close request";
  EXPECT_EQ(*exitCode, 0);

  const Settings saved = readSettingsFile(copy.settingsFile());
  EXPECT_TRUE(saved.window.valid);
  EXPECT_GT(saved.window.width, 0);
  EXPECT_GT(saved.window.height, 0);
}

// Started with no standard streams, the program opens /dev/null on them
// before anything else takes their numbers: its X connection and its own
// files never receive what it prints, and it runs and ends as usual.
TEST(BrindlemoorProgram, StartedWithTheStandardStreamsClosedItRunsAndEndsNormally) {
  const ProgramCopy copy;
  ProgramSession session(copy.program, {}, true);
  ASSERT_TRUE(session.running()) << "Xvfb or the program did not start";
  ASSERT_TRUE(session.waitForWindow()) << "no window titled " << fyapp::kWindowTitle;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    EXPECT_EQ(session.descriptorTarget(fd), "/dev/null") << "descriptor " << fd;
  }

  const std::optional<int> exitCode = session.close();
  ASSERT_TRUE(exitCode.has_value()) << "the program did not end on the close request";
  EXPECT_EQ(*exitCode, 0);
  EXPECT_TRUE(readSettingsFile(copy.settingsFile()).window.valid);
}

// The title bar of the focused popup in the dark style, (0.16, 0.29, 0.48).
const uint8_t kActiveTitleBar[3] = {41, 74, 122};

// Starts the program, which must show a Notice at start, then closes it as a
// window manager would; the program must end with exit code 0.
void showNoticeAndClose(const ProgramCopy& copy) {
  ProgramSession session(copy.program, {});
  ASSERT_TRUE(session.running()) << "Xvfb or the program did not start";
  const long titleBar = session.waitForColour(kActiveTitleBar, 3000);
  ASSERT_TRUE(session.hasWindow()) << "no window titled " << fyapp::kWindowTitle;
  EXPECT_GE(titleBar, 3000) << "no Notice shown";

  const std::optional<int> exitCode = session.close();
  ASSERT_TRUE(exitCode.has_value()) << "the program did not end on the close request";
  EXPECT_EQ(*exitCode, 0);
}

// One typo in the settings file: it is moved aside, next to a file kept on
// an earlier start, before the program saves anything; a Notice says so,
// and the program leaves a valid file behind.
TEST(BrindlemoorProgram, AnUnreadableSettingsFileIsKeptAndReplacedByAValidOne) {
  const ProgramCopy copy;
  const std::string broken = "{\"gameDir\": \"/games/hexrally\",, \"export\": {\"ao\": true}}\n";
  std::ofstream(copy.settingsFile(), std::ios::binary) << broken;
  const std::string kept = copy.settingsFile().string() + ".unreadable";
  std::ofstream(kept, std::ios::binary) << "kept earlier";

  ASSERT_NO_FATAL_FAILURE(showNoticeAndClose(copy));

  EXPECT_EQ(fytest::readText(kept), "kept earlier");
  EXPECT_EQ(fytest::readText(kept + "-2"), broken);
  std::string problem;
  const Settings saved = readSettingsFile(copy.settingsFile(), &problem);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(saved.window.valid);
}

// No free name to move the file to: the whole run saves nothing, not the
// window rectangle while the Notice is open, nor anything at exit.
TEST(BrindlemoorProgram, ASettingsFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  const ProgramCopy copy;
  const std::string broken = "{\"gameDir\": \"/games/hexrally\",}\n";
  std::ofstream(copy.settingsFile(), std::ios::binary) << broken;
  for (int n = 1; n <= 100; ++n) {
    const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
    std::ofstream(copy.settingsFile().string() + ".unreadable" + suffix) << "taken";
  }

  ASSERT_NO_FATAL_FAILURE(showNoticeAndClose(copy));
  EXPECT_EQ(fytest::readText(copy.settingsFile()), broken);
}

}  // namespace
