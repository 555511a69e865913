// The event loop and one frame: the UI scale, deferred actions behind the
// busy overlay, dropped files, the panels, the settings autosave, the
// debounced regeneration, the popups and the window-rectangle autosave.

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "core/gl_functions.h"
#include "game/upper.h"

namespace {

constexpr double kWindowSettleSeconds = 0.75;
constexpr double kEventWaitSeconds = 0.05;

bool sameGeometry(const WindowRect& a, const WindowRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.maximized == b.maximized;
}

// The window's geometry as the settings keep it: a maximized window keeps
// the last normal rectangle.
WindowRect currentGeometry(GLFWwindow* window, const WindowRect& tracked) {
  WindowRect current = tracked.valid ? tracked : WindowRect{};
  const bool maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) != 0;
  if (!maximized) {
    glfwGetWindowPos(window, &current.x, &current.y);
    glfwGetWindowSize(window, &current.width, &current.height);
  }
  current.maximized = maximized;
  return current;
}

// The library's notes while it closes a frame that an exception left open.
void ignoreRecoveryNote(void*, const char*, ...) {}

// The action's own words for a failure that it did not report itself.
std::string failedActionText(std::string message, const char* what) {
  while (!message.empty() && message.back() == '.') message.pop_back();
  return message + " failed: " + what;
}

void drawBusyOverlay(const std::string& message, float uiScale) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float pad = 14.0f * uiScale;
  const char* begin = message.c_str();
  const char* end = begin + message.size();
  const ImVec2 text = ImGui::CalcTextSize(begin, end);
  const ImVec2 centre(viewport->Pos.x + viewport->Size.x * 0.5f,
                      viewport->Pos.y + viewport->Size.y * 0.5f);
  const ImVec2 min(centre.x - text.x * 0.5f - pad, centre.y - text.y * 0.5f - pad);
  const ImVec2 max(centre.x + text.x * 0.5f + pad, centre.y + text.y * 0.5f + pad);
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddRectFilled(min, max, IM_COL32(20, 20, 20, 235), 4.0f * uiScale);
  draw->AddRect(min, max, IM_COL32(120, 120, 120, 255), 4.0f * uiScale, 0, 1.0f);
  draw->AddText(ImVec2(min.x + pad, min.y + pad), IM_COL32(240, 240, 240, 255), begin, end);
}

}  // namespace

void App::run() {
  GLFWwindow* const win = window();
  while (!glfwWindowShouldClose(win)) {
    services.waitEvents(redrawRequested ? 0.0 : kEventWaitSeconds);
    redrawRequested = false;
    if (!showingFrameFailure) {
      try {
        frame();
      } catch (const std::exception& e) {
        // Nothing that a frame raises ends the program: the frame is closed
        // off and the text queued for the Error popup.
        endFailedUiFrame();
        pushError(std::string("Unexpected error: ") + e.what());
        showingFrameFailure = true;
      }
    }
    if (showingFrameFailure) popupsOnlyFrame();
    glfwSwapBuffers(win);
    trackWindow();
  }
  windowChangeTime = -1.0;
  if (trackedWindow.valid && !settingsPath.empty()) {
    settings.window = trackedWindow;
    writeSettings();
  }
}

void App::endFailedUiFrame() {
  if (!ImGui::GetCurrentContext()->WithinFrameScope) return;
  ImGui::ErrorCheckEndFrameRecover(ignoreRecoveryNote);
  ImGui::EndFrame();
}

// A failure that recurs on every frame may come before the popups are drawn,
// and the frame that comes next takes the user's clicks: so after a failure
// the frames hold only the popups, until every message has been answered.
// Neither kind of frame starts the next turn early, so the loop still sleeps.
void App::popupsOnlyFrame() {
  try {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (services.inputHook) services.inputHook();
    ImGui::NewFrame();
    drawModals();
    render();
  } catch (const std::exception& e) {
    // Not tried again in this turn; the window shows a cleared frame.
    endFailedUiFrame();
    clearWindow();
    pushError(std::string("Unexpected error: ") + e.what());
    return;
  }
  if (messages.empty() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
    showingFrameFailure = false;
  }
}

void App::trackWindow() {
  GLFWwindow* const win = window();
  if (glfwGetWindowAttrib(win, GLFW_ICONIFIED) != 0) return;
  WindowRect current = currentGeometry(win, trackedWindow);
  if (current.width <= 0 || current.height <= 0) return;
  const double now = services.glfwTime();
  if (trackedWindow.valid && sameGeometry(current, trackedWindow)) {
    if (windowChangeTime >= 0.0 && now - windowChangeTime >= kWindowSettleSeconds) {
      windowChangeTime = -1.0;
      if (!settingsPath.empty()) {
        settings.window = trackedWindow;
        writeSettings();
      }
    }
    return;
  }
  current.valid = true;
  trackedWindow = current;
  windowChangeTime = now;
}

void App::frame() {
  if (!exportOverrideKey.empty() && exportOverrideKey != listFolderKey()) {
    exportFolderOverride.clear();
    exportOverrideKey.clear();
  }

  if (requestedUiScale > 0.0f) {
    const float requested = requestedUiScale;
    requestedUiScale = 0.0f;
    if (std::fabs(std::clamp(requested, 1.0f, 4.0f) - uiScale) > 0.001f) applyUiScale(requested);
  }

  runPendingAction();
  openDroppedFile();

  const bool gutterWasOn = editedParams.gutter.enabled;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  if (services.inputHook) services.inputHook();
  ImGui::NewFrame();
  drawRootWindow();

  if (editedParams.hexrallyStyle != settings.exportSettings.hexrallyStyle) {
    settings.exportSettings.hexrallyStyle = editedParams.hexrallyStyle;
    settingsDirty = true;
  }
  if (settingsDirty && !ImGui::IsAnyItemActive()) {
    settingsDirty = false;
    writeSettings();
  }

  regenerateAfterDebounce(gutterWasOn);
  drawModals();
  if (!pendingMessage.empty()) {
    drawBusyOverlay(pendingMessage, uiScale);
    overlayShown = true;
    redrawRequested = true;
  }
  render();
}

void App::runPendingAction() {
  if (!pendingAction || !overlayShown) return;
  // Taken out before the action runs, so an action that defers another one
  // leaves that one waiting with its own message.
  std::function<void()> action = std::move(pendingAction);
  const std::string message = std::move(pendingMessage);
  pendingAction = nullptr;
  pendingMessage.clear();
  overlayShown = false;
  try {
    action();
  } catch (const std::exception& e) {
    pushError(failedActionText(message, e.what()));
  }
}

void App::openDroppedFile() {
  if (droppedPaths.empty() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
  const std::filesystem::path path = droppedPaths.back();
  droppedPaths.clear();
  if (fy::toLowerAsciiLetters(fw::toUtf8(path.extension())) == ".bin") {
    deferWithMessage("Loading " + fw::toUtf8(path.filename()) + "...",
                     [this, path] { openModelFile(path, false); });
  } else {
    openTextureFile(path);
  }
}

void App::drawRootWindow() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin("root", nullptr, flags)) {
    drawTopBar();
    ImGui::Separator();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float panelHeight = std::max(
        100.0f, ImGui::GetContentRegionAvail().y - thumbnailStripHeight() - style.ItemSpacing.y);
    ImGui::BeginChild("controls", ImVec2(380.0f * uiScale, panelHeight), true);
    drawControlsPanel();
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("view", ImVec2(0.0f, panelHeight), true);
    drawViewPanel();
    const std::string status = statusText();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(status.c_str(), status.c_str() + status.size());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    drawThumbnailStrip();
  }
  ImGui::End();
}

void App::regenerateAfterDebounce(bool gutterWasOn) {
  const auto now = services.steadyNow();
  if (editedParams != pipeline.params()) {
    pipeline.setParams(editedParams);
    lastEditTime = now;
    editPending = true;
  }
  if (gutterWasOn && !editedParams.gutter.enabled) atlasRecheck = true;
  if (editPending && now >= lastEditTime + std::chrono::milliseconds(debounceMs)) {
    editPending = false;
    regenerate();
    if (atlasRecheck) {
      atlasRecheck = false;
      showAtlasPopup = looksLikeUvAtlas();
    }
  }
}

void App::render() {
  ImGui::Render();
  clearWindow();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void App::clearWindow() {
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window(), &width, &height);
  namespace gl = fw::gl;
  gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl::glViewport(0, 0, width, height);
  gl::glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  gl::glClear(GL_COLOR_BUFFER_BIT);
}

void App::deferWithMessage(std::string message, std::function<void()> action) {
  pendingMessage = std::move(message);
  pendingAction = std::move(action);
  overlayShown = false;
  redrawRequested = true;
}

void App::applyUiScale(float scale) {
  uiScale = std::clamp(scale, 1.0f, 4.0f);
  ImGuiStyle& style = ImGui::GetStyle();
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.ScaleAllSizes(uiScale);

  ImGuiIO& io = ImGui::GetIO();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts->Clear();
  ImFontConfig font;
  font.SizePixels = std::round(13.0f * uiScale);
  io.Fonts->AddFontDefault(&font);
  // This version of the library asserts on an unbuilt atlas unless the
  // backend's texture is made again at once.
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

float App::thumbnailStripHeight() {
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImGui::GetTextLineHeightWithSpacing() + 128.0f * uiScale + style.ScrollbarSize +
         2.0f * style.WindowPadding.y + 2.0f * style.FramePadding.y + 4.0f;
}
