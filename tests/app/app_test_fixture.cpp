/*
 * Implements the App test fixture: a real GLFW window and ImGui session, an App built with fake
 * clocks, dialogs and mouse input, and ways to read back what a frame drew. The constructor
 * registers two ImGui context hooks around each frame. They copy the library's text log into
 * frameText, but only after readFrameTexts() has turned the log on. Widgets are found by hashing
 * their ID path the way ImGui does and making the result the navigation target, so the next frame
 * records its rectangle before a click lands on its centre. start() must come before any frame(),
 * and the destructor tears down the App, then the session, then the window.
 */
#include "tests/app/app_test_fixture.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/gl_functions.h"
#include "core/image_files.h"
#include "tests/game/bin_writer.h"
#include "tests/game/texture_fixtures.h"

namespace apptest {

// The widget texts of one frame: the library's text log, written into a
// memory file of our own. The library stops its log when the main window
// ends, and then forgets that file, so what the frame's panels drew stays.
struct FrameTextLog {
  // Set only by readFrameTexts(); while false, startTextLog opens no stream and frameText keeps
  // its last value.
  bool enabled = false;
  std::string* text = nullptr;
  FILE* file = nullptr;
  // open_memstream keeps data and size pointing at its growing buffer; they are read only after
  // fclose has flushed them, which is why close() reads them after closing the stream.
  char* data = nullptr;
  std::size_t size = 0;

  // Returns everything written since the stream was opened and frees the buffer. With no stream
  // open it returns an empty string, so calling it a second time, as the destructor does, writes
  // nothing.
  std::string close() {
    if (file == nullptr) return {};
    std::fclose(file);
    std::string written(data, size);
    std::free(data);
    file = nullptr;
    data = nullptr;
    return written;
  }
};

namespace {

// Runs right after each NewFrame. It ends any log still running and drops the previous frame's
// stream, then opens a fresh one only when enabled. Replacing LogFile after LogBegin sends each
// logged line to the memory file instead of the library's own buffer.
void startTextLog(ImGuiContext* context, ImGuiContextHook* hook) {
  FrameTextLog& log = *static_cast<FrameTextLog*>(hook->UserData);
  if (context->LogEnabled) ImGui::LogFinish();
  log.close();
  if (!log.enabled) return;
  log.file = open_memstream(&log.data, &log.size);
  ImGui::LogBegin(ImGuiLogType_Buffer, 0);  // depth 0: no closed header opens for the log
  context->LogFile = log.file;
}

// Runs just before EndFrame. It ends the log only while the log is still writing to our stream,
// then hands the text to frameText. A frame whose log was already stopped still delivers what it
// wrote.
void takeTextLog(ImGuiContext* context, ImGuiContextHook* hook) {
  FrameTextLog& log = *static_cast<FrameTextLog*>(hook->UserData);
  if (log.file == nullptr) return;
  if (context->LogEnabled && context->LogFile == log.file) ImGui::LogFinish();
  *log.text = log.close();
}

}  // namespace

// The GL functions are loaded before the session is built on the window. Both hooks go onto the
// session's context, and the library stores its own copy of each hook, so the local structs may go
// out of scope.
AppTest::AppTest() : programFolder(tree.makeFolder("program")) {
  context =
      std::make_unique<fq::GlfwContext>(fq::createGlfwWindow(1280, 800, "app test", true, true));
  fw::loadGlFunctions(*context);
  ui = std::make_unique<fyapp::ImGuiSession>(context->window);
  textLog = std::make_unique<FrameTextLog>();
  textLog->text = &frameText;
  ImGuiContextHook start;
  start.Type = ImGuiContextHookType_NewFramePost;
  start.Callback = startTextLog;
  start.UserData = textLog.get();
  ImGui::AddContextHook(GImGui, &start);
  // Copying start keeps the same UserData, so both hooks share one FrameTextLog.
  ImGuiContextHook end = start;
  end.Type = ImGuiContextHookType_EndFramePre;
  end.Callback = takeTextLog;
  ImGui::AddContextHook(GImGui, &end);
}

// The App goes first because it draws through the session and the window. Closing the log last
// frees a stream that a hook left open.
AppTest::~AppTest() {
  stop();
  ui.reset();
  context.reset();
  if (textLog) textLog->close();
}

// Both clocks read the fixture's fields, so time moves only when a test changes steadyNow or
// glfwNow, for example through advanceMs.
App& AppTest::start(LoadedSettings settings, const std::filesystem::path& startImage) {
  AppServices services;
  services.programFolder = programFolder;
  services.steadyNow = [this] { return steadyNow; };
  services.glfwTime = [this] { return glfwNow; };
  // The loop (App::run) takes the events already there and never sleeps.
  services.waitEvents = [](double) { glfwPollEvents(); };
  // Overwrites ImGui's mouse state at the start of every frame with the fixture's fake mouse. The
  // wheel is cleared after one frame, so one notch scrolls once.
  services.inputHook = [this] {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(mouse.x, mouse.y);
    io.MouseDown[0] = mouse.leftDown;
    io.MouseWheel = mouse.wheel;
    mouse.wheel = 0.0f;
    if (duringFrame) duringFrame();
  };
  // Shared by the three file and folder dialogs. It records each title and pops the oldest queued
  // answer; an empty queue gives nullopt, which the App treats as cancelled.
  const auto answer = [this](const std::string& title) -> fq::DialogResult {
    dialogTitles.push_back(title);
    if (dialogAnswers.empty()) return std::nullopt;
    fq::DialogResult result = dialogAnswers.front();
    dialogAnswers.pop_front();
    return result;
  };
  services.dialogs.openFile =
      [answer](GLFWwindow*, const std::string& title, const std::vector<fq::FileFilter>&,
               const std::filesystem::path&, std::string*) { return answer(title); };
  services.dialogs.chooseFolder = [answer](GLFWwindow*, const std::string& title, std::string*) {
    return answer(title);
  };
  services.dialogs.saveFile = [answer](GLFWwindow*, const std::string& title,
                                       const std::vector<fq::FileFilter>&,
                                       const std::filesystem::path&, const std::string&,
                                       std::string*) { return answer(title); };
  // Every yes/no question gets the same yesNoAnswer; the question text is recorded for the test to
  // check.
  services.dialogs.askYesNo = [this](GLFWwindow*, const std::string&, const std::string& question) {
    yesNoQuestions.push_back(question);
    return yesNoAnswer;
  };
  // Errors shown through the dialog service are dropped; tests read app->messages instead.
  services.dialogs.showError = [](const std::string&, const std::string&) {};
  app = std::make_unique<App>(*context, startImage, std::move(settings), std::move(services));
  return *app;
}

void AppTest::stop() {
  app.reset();
  // The UI session outlives the App here; a restarted program starts with
  // no popup open, as with a fresh session.
  if (ui) closeAllPopups();
}

void AppTest::frame() {
  if (ownFrame) {
    ownFrame();
  } else {
    app->frame();
  }
}

void AppTest::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

// Follows the App's frame order: backend frames, then the input hook, then NewFrame. Render builds
// the draw lists that drawnText reads, but nothing is sent to GL here.
void AppTest::soloFrame(const char* windowName, ImVec2 size, const std::function<void()>& draw) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  app->services.inputHook();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin(windowName, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  draw();
  ImGui::End();
  ImGui::Render();
}

// For example, 250 ms moves steadyNow by 250 ms and glfwNow by 0.25 s.
void AppTest::advanceMs(double milliseconds) {
  steadyNow += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(milliseconds));
  glfwNow += milliseconds / 1000.0;
}

// The first frame only moves the mouse, so the widget is hovered before the button goes down.
// Pressing and releasing on separate frames is what completes an ImGui click.
void AppTest::clickAt(float x, float y) {
  mouse.x = x;
  mouse.y = y;
  mouse.leftDown = false;
  frame();
  mouse.leftDown = true;
  frame();
  mouse.leftDown = false;
  frame();
}

std::vector<std::string> AppTest::openPopups() const {
  std::vector<std::string> names;
  for (const ImGuiPopupData& popup : GImGui->OpenPopupStack) {
    // A popup opened this frame may not have its window yet, so it is listed as "?".
    names.push_back(popup.Window != nullptr ? popup.Window->Name : "?");
  }
  return names;
}

void AppTest::closeAllPopups() {
  // Level 0 closes the whole stack; false leaves focus where it is rather than restoring it to the
  // window below.
  if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
}

bool AppTest::windowRect(const std::string& namePrefix, float& x, float& y, float& w,
                         float& h) const {
  for (ImGuiWindow* window : GImGui->Windows) {
    // rfind(prefix, 0) is a prefix test. The first active match in the library's window list wins.
    if (!window->Active || std::string(window->Name).rfind(namePrefix, 0) != 0) continue;
    x = window->Pos.x;
    y = window->Pos.y;
    w = window->Size.x;
    h = window->Size.y;
    return true;
  }
  return false;
}

ImGuiWindow* AppTest::shownWindow(const std::string& name) const {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active) continue;
    const std::string full = window->Name;
    // A child window is named "<parent>/<label>_<ID>".
    const std::string own = full.substr(full.rfind('/') + 1);
    // For example, "root/controls_1A2B" matches "controls". The full != own test keeps a top-level
    // window from matching by its label prefix.
    if (full == name || (full != own && own.rfind(name + "_", 0) == 0)) return window;
  }
  return nullptr;
}

// The screen rectangle of a widget as the next frame lays it out: the
// widget is made the navigation target, whose rectangle the library records
// when the widget is submitted, clipped or not. Empty when no widget of that
// ID was submitted.
ImRect AppTest::itemRect(ImGuiWindow* window, ImGuiID id) {
  // The rectangles are cleared so that what is read after the frame was recorded in this frame,
  // not left over from an earlier one.
  for (ImRect& rect : window->NavRectRel) rect = ImRect();
  ImGui::SetFocusID(id, window);
  frame();
  // NavLayer picks the main or menu layer's rectangle, matching the layer the focused ID lives in.
  const ImRect rect = window->NavRectRel[GImGui->NavLayer];
  if (GImGui->NavId != id || rect.Min.x > rect.Max.x) return ImRect();
  return ImGui::WindowRectRelToAbs(window, rect);
}

bool AppTest::pressItem(const std::string& windowName, std::initializer_list<IdPart> path) {
  return pressItem(windowName, std::vector<IdPart>(path));
}

// Rebuilds ImGui's ID stack: it starts from the window's ID, and each part is hashed with the
// previous ID as its seed. Numbers are hashed as their raw int bytes, like PushID(int), and texts
// as strings, like labels and PushID(const char*).
ImGuiID AppTest::itemId(const ImGuiWindow* window, const std::vector<IdPart>& path) {
  ImGuiID id = window->ID;
  for (const IdPart& part : path) {
    id = part.isNumber ? ImHashData(&part.number, sizeof part.number, id)
                       : ImHashStr(part.text.c_str(), 0, id);
  }
  return id;
}

bool AppTest::itemRect(const std::string& windowName, const std::vector<IdPart>& path,
                       ImRect& rect) {
  // A frame is run first so that shownWindow sees the window as drawn in the latest frame.
  frame();
  ImGuiWindow* window = shownWindow(windowName);
  if (window == nullptr) return false;
  rect = itemRect(window, itemId(window, path));
  return rect.Min.x <= rect.Max.x;
}

bool AppTest::scrollToItem(const std::string& windowName, const std::vector<IdPart>& path,
                           ImRect& rect) {
  frame();
  ImGuiWindow* window = shownWindow(windowName);
  if (window == nullptr) return false;
  const ImGuiID id = itemId(window, path);
  rect = itemRect(window, id);
  if (rect.Min.x > rect.Max.x) return false;
  // A window in its first frames does not know its scroll range yet.
  for (int tries = 0; tries < 3 && !window->InnerClipRect.Contains(rect); ++tries) {
    ImGui::ScrollToRect(window, rect);
    rect = itemRect(window, id);
  }
  return true;
}

bool AppTest::pressItem(const std::string& windowName, const std::vector<IdPart>& path) {
  ImRect rect;
  if (!scrollToItem(windowName, path, rect)) return false;
  const ImGuiID id = itemId(shownWindow(windowName), path);
  // Cleared so that an ID made active before this call cannot count as a press.
  GImGui->LastActiveId = 0;
  clickAt(rect.GetCenter().x, rect.GetCenter().y);
  // Resetting the mouse keeps later frames from hovering the widget just clicked.
  mouse = MouseInput{};
  return GImGui->LastActiveId == id;
}

std::vector<std::string> AppTest::dismissMessages() {
  std::vector<std::string> titles;
  for (;;) {
    frames(2);  // the next message opens a frame after the last one closes
    const std::vector<std::string> open = openPopups();
    // Stops as soon as anything other than exactly one Notice or Error popup is open, or when
    // pressing OK fails, so a stuck popup cannot loop forever.
    if (open.size() != 1 || (open[0] != "Notice" && open[0] != "Error")) return titles;
    titles.push_back(open[0]);
    if (!pressItem(open[0], {"OK"})) return titles;
  }
}

void AppTest::readFrameTexts() {
  textLog->enabled = true;
}

bool AppTest::shown(const std::string& text) const {
  return frameText.find(text) != std::string::npos;
}

std::string AppTest::drawnText(const std::string& windowName) const {
  return drawnCharacters(windowName, false);
}

std::string AppTest::drawnWords(const std::string& windowName) const {
  return drawnCharacters(windowName, true);
}

std::string AppTest::drawnCharacters(const std::string& windowName, bool spaces) const {
  const ImGuiWindow* window = shownWindow(windowName);
  if (window == nullptr) return {};
  // A glyph is a quad whose corners carry its place in the font atlas.
  struct FontGlyph {
    const ImFont* font;
    const ImFontGlyph* glyph;
  };
  // Keyed by the atlas coordinates of each glyph's first corner; if two glyphs share them, the
  // later font's glyph replaces the earlier one.
  std::map<std::pair<float, float>, FontGlyph> glyphs;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) glyphs[{glyph.U0, glyph.V0}] = {font, &glyph};
  }
  const ImVector<ImDrawVert>& vertices = window->DrawList->VtxBuffer;
  std::string text;
  float lineTop = 0.0f;
  float lastX = 0.0f;
  float penX = 0.0f;  // where the last character's advance ends
  // i + 3 keeps the quad's opposite corner, i + 2, inside the buffer. On a match, i += 3 plus the
  // loop step jumps past all four corners.
  for (int i = 0; i + 3 < vertices.Size; ++i) {
    const ImDrawVert& corner = vertices[i];
    const auto found = glyphs.find({corner.uv.x, corner.uv.y});
    if (found == glyphs.end()) continue;
    const ImFontGlyph& glyph = *found->second.glyph;
    const ImDrawVert& opposite = vertices[i + 2];
    if (opposite.uv.x != glyph.U1 || opposite.uv.y != glyph.V1 || glyph.Y1 <= glyph.Y0) continue;
    // The quad's height over the glyph's height gives the drawn scale. For example, Y0 2 and Y1 12
    // drawn 20 px tall give 2, and a corner at y 104 gives a line top of 100.
    const float scale = (opposite.pos.y - corner.pos.y) / (glyph.Y1 - glyph.Y0);
    const float top = corner.pos.y - glyph.Y0 * scale;
    const float origin = corner.pos.x - glyph.X0 * scale;
    // A line break comes when the line top moves more than half a pixel or x jumps back left. A
    // space comes when the gap after the last advance is at least half a space's advance, for
    // example 2 px for a 4 px space at scale 1.
    if (!text.empty() && (std::abs(top - lineTop) > 0.5f || corner.pos.x < lastX)) {
      text += '\n';
    } else if (spaces && !text.empty()) {
      const ImFontGlyph* space = found->second.font->FindGlyphNoFallback(' ');
      if (space != nullptr && origin - penX >= 0.5f * space->AdvanceX * scale) text += ' ';
    }
    lineTop = top;
    lastX = corner.pos.x;
    penX = origin + glyph.AdvanceX * scale;
    char utf8[5];
    text += ImTextCharToUtf8(utf8, glyph.Codepoint);
    i += 3;
  }
  return text;
}

fw::Image AppTest::readFrame() const {
  fw::gl::glFinish();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(context->window, &width, &height);
  fw::Image image(width, height, 4);
  fw::gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Alignment 1 packs the rows with no padding, to match the image's width * 4 bytes per row.
  fw::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  fw::gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // glReadPixels returns the bottom row first; flipping puts the top row first.
  fw::reverseRows(image);
  return image;
}

fw::Image AppTest::readPreview() const {
  fw::gl::glFinish();
  return app->previewTarget.readBack();
}

std::filesystem::path AppTest::settingsFile() const {
  return programFolder / "Brindlemoor_settings.json";
}

std::filesystem::path AppTest::writePng(const std::string& name, const fw::Image& image) const {
  const std::filesystem::path path = tree.root() / name;
  fw::savePng(path, image);
  return path;
}

Settings AppTest::gameWith(const std::vector<fytest::PodFile>& files) const {
  // Each call writes the same two files again, so the latest call's files are the ones on disk.
  tree.write("Game/pod.ini", fytest::podIni(1, {"system\\art.pod"}));
  tree.write("Game/System/ART.POD", fytest::makePod(files));
  Settings settings;
  settings.gameDir = tree.root() / "Game";
  return settings;
}

std::string readable(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

fw::Image rampImage(int width, int height) {
  fw::Image image(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Every channel stays in 80..249. For example, at x 1, y 0 the red channel is 80 + 7 = 87.
      image.at(x, y, 0) = static_cast<uint8_t>(80 + (x * 7 + y * 3) % 170);
      image.at(x, y, 1) = static_cast<uint8_t>(80 + (x * x + y) % 170);
      image.at(x, y, 2) = static_cast<uint8_t>(80 + (y * 5) % 170);
    }
  }
  return image;
}

fw::Image atlasImage(int side) {
  fw::Image image(side, side, 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Cells are 16 px. The first three rows and columns of each cell are black, and the rest are
      // 120..219; at x 3, y 3 the red channel is 120 + 15 = 135.
      const bool piece = (x % 16) > 2 && (y % 16) > 2;
      for (int c = 0; c < 3; ++c) image.at(x, y, c) = piece ? 120 + (x * 5 + c * 40) % 100 : 0;
    }
  }
  return image;
}

fytest::Bytes texturedSquares(const std::vector<std::string>& textures) {
  bintest::BinWriter w;
  w.scale(1.0).vertices(0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  for (const std::string& texture : textures) w.texture(texture).texturedFacet(17, {0, 1, 2, 3});
  w.end();
  return w.bytes();
}

fytest::Bytes squaresModel(const std::vector<std::string>& textures) {
  constexpr std::int32_t kUvOne = 1 << 24;
  bintest::BinWriter w;
  w.scale(1.0);
  // Centres the row on x = 0. With three textures, left is -3 and the squares span -3..-1, -1..1
  // and 1..3.
  const double left = -static_cast<double>(textures.size());
  for (std::size_t i = 0; i < textures.size(); ++i) {
    const auto first = static_cast<std::int32_t>(4 * i);
    const double x = left + 2.0 * static_cast<double>(i);
    w.vertices(first, {{x, 0, 0}, {x + 2, 0, 0}, {x + 2, 2, 0}, {x, 2, 0}});
    w.texture(textures[i]);
    w.texturedFacet(14, {{first, 0, 0},
                         {first + 1, kUvOne, 0},
                         {first + 2, kUvOne, kUvOne},
                         {first + 3, 0, kUvOne}});
    // The same corners in reverse order, with a normal toward negative z, give each square its
    // back face.
    w.texturedFacet(14,
                    {{first + 3, 0, kUvOne},
                     {first + 2, kUvOne, kUvOne},
                     {first + 1, kUvOne, 0},
                     {first, 0, 0}},
                    {0, 0, -65536});
  }
  w.end();
  return w.bytes();
}

fytest::Bytes solidPng(std::vector<uint8_t> rgb) {
  return fytest::pngBytes(fytest::solidImage(8, 8, std::move(rgb)));
}

std::vector<std::string> resultTexts(const App& app) {
  std::vector<std::string> texts;
  for (const AppMessage& line : app.exportResults) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> kindsAndTexts(const std::vector<AppMessage>& messages) {
  std::vector<std::string> out;
  // A message of kind 1 with text "Saved." becomes "1 Saved.".
  for (const AppMessage& m : messages) out.push_back(std::to_string(m.kind) + " " + m.text);
  return out;
}

}  // namespace apptest
