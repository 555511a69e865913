#include "tests/app/app_test_fixture.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/gl_functions.h"
#include "core/image_files.h"

namespace apptest {

AppTest::AppTest() : programFolder(tree.makeFolder("program")) {
  context =
      std::make_unique<fq::GlfwContext>(fq::createGlfwWindow(1280, 800, "app test", true, true));
  fw::loadGlFunctions(*context);
  ui = std::make_unique<fyapp::ImGuiSession>(context->window);
}

AppTest::~AppTest() {
  stop();
  ui.reset();
  context.reset();
}

App& AppTest::start(Settings settings, const std::filesystem::path& startImage) {
  AppServices services;
  services.programFolder = programFolder;
  services.steadyNow = [this] { return steadyNow; };
  services.glfwTime = [this] { return glfwNow; };
  services.inputHook = [this] {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(mouse.x, mouse.y);
    io.MouseDown[0] = mouse.leftDown;
    io.MouseWheel = mouse.wheel;
    mouse.wheel = 0.0f;
    if (duringFrame) duringFrame();
  };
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
  services.dialogs.askYesNo = [this](GLFWwindow*, const std::string&, const std::string& question) {
    yesNoQuestions.push_back(question);
    return yesNoAnswer;
  };
  services.dialogs.showError = [](const std::string&, const std::string&) {};
  app = std::make_unique<App>(*context, startImage, std::move(settings), std::move(services));
  return *app;
}

void AppTest::stop() {
  app.reset();
}

void AppTest::frame() {
  app->frame();
}

void AppTest::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

void AppTest::advanceMs(double milliseconds) {
  steadyNow += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(milliseconds));
  glfwNow += milliseconds / 1000.0;
}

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
    names.push_back(popup.Window != nullptr ? popup.Window->Name : "?");
  }
  return names;
}

bool AppTest::windowRect(const std::string& namePrefix, float& x, float& y, float& w,
                         float& h) const {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active || std::string(window->Name).rfind(namePrefix, 0) != 0) continue;
    x = window->Pos.x;
    y = window->Pos.y;
    w = window->Size.x;
    h = window->Size.y;
    return true;
  }
  return false;
}

fw::Image AppTest::readFrame() const {
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(context->window, &width, &height);
  fw::Image image(width, height, 4);
  fw::gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  fw::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  fw::gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  fw::reverseRows(image);
  return image;
}

std::filesystem::path AppTest::settingsFile() const {
  return programFolder / "Brindlemoor_settings.json";
}

std::filesystem::path AppTest::writePng(const std::string& name, const fw::Image& image) const {
  const std::filesystem::path path = tree.root() / name;
  fw::savePng(path, image);
  return path;
}

fw::Image rampImage(int width, int height) {
  fw::Image image(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.at(x, y, 0) = static_cast<uint8_t>(80 + (x * 7 + y * 3) % 170);
      image.at(x, y, 1) = static_cast<uint8_t>(80 + (x * x + y) % 170);
      image.at(x, y, 2) = static_cast<uint8_t>(80 + (y * 5) % 170);
    }
  }
  return image;
}

}  // namespace apptest
