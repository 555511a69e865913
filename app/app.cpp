// The App's construction and destruction, the message queue, the window
// callbacks and the small helpers that several panels share.

#include "app/app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/gl_functions.h"
#include "game/texture_list.h"

namespace {

// A saved folder counts only while it is a directory; an unreadable status
// is no error of its own.
bool isExistingDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

// Members initialise in their declaration order, not this list's: editedParams reads
// pipeline.params() and storedSettings copies settings, and both work only because pipeline and
// settings are declared earlier.
App::App(fq::GlfwContext& windowContext, const std::filesystem::path& startImage,
         LoadedSettings startSettings, AppServices appServices)
    : context(windowContext),
      pipeline(windowContext),
      services(std::move(appServices)),
      editedParams(pipeline.params()),
      settings(std::move(startSettings.settings)),
      storedSettings(settings),
      settingsSaveAllowed(startSettings.saveAllowed),
      workGameData(std::filesystem::path()) {
  // What happened to the settings file explains what the start-up checks
  // below may say, so it comes first.
  if (!startSettings.notice.empty()) pushNotice(std::move(startSettings.notice));
  // Set before checkSavedFolders, whose writeSettings calls need it; the leading :: reaches the
  // free function that this member's name hides.
  settingsPath = ::settingsPath(services.programFolder);

  // The user pointer must be in place before any callback is set, since onContentScale and onDrop
  // find the App only through it.
  windowHooks.install(context.window, this);
  float xscale = 1.0f;
  float yscale = 1.0f;
  glfwGetWindowContentScale(context.window, &xscale, &yscale);
  // The larger axis wins: scales of 1.25 and 1.5 give 1.5.
  applyUiScale(std::max(xscale, yscale));
  // The callback only records requestedUiScale; the scale is not applied inside it.
  glfwSetWindowContentScaleCallback(context.window, &App::onContentScale);

  previewRenderer = std::make_unique<PreviewRenderer>(context);
  truckRenderer = std::make_unique<TruckRenderer>(context);

  editedParams.hexrallyStyle = settings.exportSettings.hexrallyStyle;
  trackedWindow = settings.window;

  // Order matters: the saved folders are checked and mounted first, then fixTextureSource picks a
  // list that can be shown, then the lists are built from that state.
  checkSavedFolders();
  fixTextureSource();
  rebuildLists();

  // Opened last, so the image is read with the lookup layers and lists already set.
  if (!startImage.empty()) openTextureFile(startImage);
}

App::~App() {
  // The GL names below belong to this context, so it is made current before anything is released.
  context.makeCurrent();
  previewTarget = fw::RenderTarget();
  truckRenderer.reset();
  previewRenderer.reset();
  // An id of 0 was never uploaded and is not deleted; each slot is reset so no stale name stays
  // behind.
  for (ViewTexture& slot : viewTextures) {
    if (slot.id != 0) fw::gl::glDeleteTextures(1, &slot.id);
    slot = ViewTexture{};
  }
  windowHooks.remove();
}

void App::checkSavedFolders() {
  const std::filesystem::path savedWork = settings.workFolder;
  if (!savedWork.empty() && !isExistingDirectory(savedWork)) {
    pushNotice("The saved Work folder " + fw::toUtf8(savedWork) +
               " no longer exists; it was cleared.");
    settings.workFolder.clear();
    writeSettings();
  }
  // Runs whether or not the Work folder was cleared, with no located files yet.
  setLookupLayers(settings.workFolder, {});

  const std::filesystem::path savedGame = settings.gameDir;
  if (!savedGame.empty()) {
    bool mounted = false;
    if (!isExistingDirectory(savedGame)) {
      pushError("The saved game folder " + fw::toUtf8(savedGame) +
                " no longer exists; choose it again.");
    } else {
      mounted = setGameFolder(savedGame);
    }
    // mounted stays false both for a vanished folder and for a failed mount, so either way the
    // folder is cleared and saved.
    if (!mounted) {
      settings.gameDir.clear();
      writeSettings();
    }
  }

  const std::filesystem::path savedTextures = settings.textureFolder;
  if (!savedTextures.empty()) {
    if (isExistingDirectory(savedTextures)) {
      try {
        folderTextureList = fy::listImageFiles(savedTextures);
      } catch (const std::exception& e) {
        pushError("Could not list the texture folder " + fw::toUtf8(savedTextures) + ": " +
                  e.what());
      }
    } else {
      // By now settings.gameDir is empty if the saved game folder could not be mounted, which
      // changes the wording.
      const char* shown = settings.gameDir.empty() ? "no folder" : "the game's Art";
      pushNotice("The saved texture folder " + fw::toUtf8(savedTextures) +
                 " no longer exists; the texture list shows " + shown + " again.");
      settings.textureFolder.clear();
      writeSettings();
    }
  }
}

bool App::writeSettings(std::string* failure) {
  if (!settingsSaveAllowed) {
    if (failure != nullptr) *failure = "nothing is saved until the program is restarted";
    return false;
  }
  Settings storable = settings;
  for (const UnstorableFolder& kept : keepStoredFolders(storable, storedSettings)) {
    // emplace fails for a setting and folder pair already named, so each one gets its Notice only
    // once per run.
    if (!unstorableFoldersNamed.emplace(kept.setting, kept.folder).second) continue;
    pushNotice(std::string("The ") + kept.setting + " " +
               fw::printableText(fw::toUtf8(kept.folder)) +
               " cannot be kept in the settings: its name is not valid UTF-8. It is used until "
               "the program closes; the settings file keeps the earlier one.");
  }
  std::string reason;
  if (!saveSettings(settingsPath, storable, &reason)) {
    // Only the first failure of a run is told; later ones still return false and fill failure.
    if (!settingsSaveFailureTold) {
      settingsSaveFailureTold = true;
      pushNotice("Could not save the settings to " + fw::printableText(fw::toUtf8(settingsPath)) +
                 ": " + reason +
                 ". Settings changed in this run, and the window's place, are not remembered "
                 "until a save succeeds.");
    }
    if (failure != nullptr) *failure = std::move(reason);
    return false;
  }
  // What was written becomes the fallback that keepStoredFolders uses for later saves.
  storedSettings = std::move(storable);
  return true;
}

void App::pushError(std::string text) {
  pushMessage(AppMessage{kMessageError, std::move(text), {}});
}

void App::pushNotice(std::string text) {
  pushMessage(AppMessage{kMessageNotice, std::move(text), {}});
}

void App::pushMessage(AppMessage message) {
  // Only messages still in the queue are compared, so text that was already removed can be queued
  // again.
  const auto identical = [&message](const AppMessage& waiting) {
    return waiting.kind == message.kind && waiting.text == message.text &&
           waiting.path == message.path;
  };
  if (std::none_of(messages.begin(), messages.end(), identical)) {
    messages.push_back(std::move(message));
  }
}

void App::onContentScale(GLFWwindow* window, float xscale, float yscale) {
  auto* app = static_cast<App*>(glfwGetWindowUserPointer(window));
  if (app == nullptr) return;
  app->requestedUiScale = yscale > xscale ? yscale : xscale;
}

// The paths are only queued here; nothing is opened inside the callback.
void App::onDrop(GLFWwindow* window, int count, const char** paths) {
  auto* app = static_cast<App*>(glfwGetWindowUserPointer(window));
  if (app == nullptr) return;
  // The bytes as GLFW delivers them: no conversion that could throw here.
  for (int i = 0; i < count; ++i) app->droppedPaths.emplace_back(std::string(paths[i]));
}

void App::WindowHooks::install(GLFWwindow* target, App* app) {
  window = target;
  glfwSetWindowUserPointer(window, app);
  glfwSetDropCallback(window, &App::onDrop);
}

// A null window returns at once, so the call from ~WindowHooks after ~App already removed the
// hooks does nothing; the content scale callback set by the constructor is cleared here too.
void App::WindowHooks::remove() {
  if (window == nullptr) return;
  glfwSetDropCallback(window, nullptr);
  glfwSetWindowContentScaleCallback(window, nullptr);
  glfwSetWindowUserPointer(window, nullptr);
  window = nullptr;
}

namespace fyapp {

// The separator goes only after non-empty text, so leading empty parts vanish: {"", "a", "b"} with
// ", " gives "a, b".
std::string joinStrings(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// The content region's right edge is made absolute by adding the window position; with gap 8 after
// an item ending at 300, width 100 fits when that edge is 420 (408 ≤ 420) but width 120 does not.
// A negative spacing is passed on to SameLine, which also uses the style's spacing then.
void sameLineIfFits(float width, float spacing) {
  const float gap = spacing < 0.0f ? ImGui::GetStyle().ItemSpacing.x : spacing;
  const float previousRight = ImGui::GetItemRectMax().x;
  const float regionRight = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (previousRight + gap + width <= regionRight) ImGui::SameLine(0.0f, spacing);
}

}  // namespace fyapp
