// Edit latency of the desktop program as the user feels it: one change of
// the normal strength through App::frame until the 2D view's texture holds
// the new map, once the 50 ms debounce has passed, at 1024 x 1024 and
// 2048 x 2048. The debounce itself is set to zero, so the figures are the
// work only, with the App's own update and upload timings beside them. Beside it: the pipeline
// alone for the same edit, and start-up (window, GL, user interface, App with a texture) to the end
// of the first frame.
//
// Run under a display (xvfb-run -a when there is none). The run holds one
// connection to the display throughout, so that a server started without
// -noreset does not reset between its windows.
// Usage: app_edit_bench [edits per size]

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/imgui_session.h"
#include "bench/program_runs.h"
#include "core/gl_functions.h"
#include "core/image_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kNormalNode = static_cast<int32_t>(fw::PipelineNode::Normal);

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Large shapes and fine grain, like a painted texture.
fw::Image makeTexture(int side) {
  fw::Image image(side, side, 3);
  uint32_t state = 12345;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>((state >> 24) & 31);
      const int panel = ((x / (side / 8)) + (y / (side / 8))) % 2 ? 60 : 0;
      for (int c = 0; c < 3; ++c) {
        image.at(x, y, c) = static_cast<uint8_t>(90 + panel + grain + c * 20);
      }
    }
  }
  return image;
}

struct Stats {
  double median;
  double best;
};

Stats statsOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front()};
}

// The App's real clocks, no dialogs, settings in the scratch folder.
AppServices benchServices(const fs::path& folder) {
  AppServices services;
  services.programFolder = folder;
  services.steadyNow = [] { return Clock::now(); };
  services.glfwTime = [] { return glfwGetTime(); };
  return services;
}

void finishFrame(fq::GlfwContext& context) {
  fw::gl::glFinish();
  glfwSwapBuffers(context.window);
}

// Window, GL table, user interface, App and one frame, with no source.
double startupWithoutTexture(const fs::path& folder) {
  const auto start = Clock::now();
  auto context = std::make_unique<fq::GlfwContext>(
      fq::createGlfwWindow(1280, 800, "app edit bench", true, true));
  fw::loadGlFunctions(*context);
  auto ui = std::make_unique<fyapp::ImGuiSession>(context->window);
  auto app = std::make_unique<App>(*context, fs::path(), Settings{}, benchServices(folder));
  app->frame();
  finishFrame(*context);
  const double ms = msSince(start);
  app.reset();
  ui.reset();
  context.reset();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int edits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const fwbench::DisplayConnection display;
  const fs::path folder = fs::temp_directory_path() / "brindlemoor-app-edit-bench";
  fs::remove_all(folder);
  fs::create_directories(folder);

  std::printf("edit latency, %d edits per size (median / best, ms)\n", edits);
  std::printf("%-12s %22s %22s %22s %22s\n", "size", "edit to new map", "App update", "App upload",
              "pipeline alone");
  double startupMs = 0.0;
  for (const int side : {1024, 2048}) {
    const fs::path texture = folder / ("texture" + std::to_string(side) + ".png");
    fw::savePng(texture, makeTexture(side));

    const auto startupBegin = Clock::now();
    auto context = std::make_unique<fq::GlfwContext>(
        fq::createGlfwWindow(1280, 800, "app edit bench", true, true));
    fw::loadGlFunctions(*context);
    auto ui = std::make_unique<fyapp::ImGuiSession>(context->window);
    auto app = std::make_unique<App>(*context, texture, Settings{}, benchServices(folder));
    app->frame();
    finishFrame(*context);
    if (side == 1024) startupMs = msSince(startupBegin);
    for (int i = 0; i < 3; ++i) {
      app->frame();
      finishFrame(*context);
    }

    // The debounce is set to nothing: the frame that takes the edit also
    // regenerates, uploads and draws the new map.
    app->debounceMs = 0;
    std::vector<double> editFrames;
    std::vector<double> updates;
    std::vector<double> uploads;
    std::vector<double> pipelineAlone;
    for (int i = 0; i < edits; ++i) {
      app->editedParams.normal.strength += 0.05;
      const uint64_t before = app->pipeline.recomputeCount(kNormalNode);
      const auto editStart = Clock::now();
      app->frame();
      finishFrame(*context);
      editFrames.push_back(msSince(editStart));
      if (app->pipeline.recomputeCount(kNormalNode) != before + 1) {
        std::fprintf(stderr, "the edit did not regenerate the normal map\n");
        return 1;
      }
      updates.push_back(app->updateMs);
      uploads.push_back(app->uploadMs);

      fw::PipelineParams params = app->pipeline.params();
      params.normal.strength += 0.025;
      app->pipeline.setParams(params);
      const auto pipelineStart = Clock::now();
      app->pipeline.run();
      fw::gl::glFinish();
      pipelineAlone.push_back(msSince(pipelineStart));
      app->editedParams = app->pipeline.params();
    }
    const Stats edit = statsOf(editFrames);
    const Stats update = statsOf(updates);
    const Stats upload = statsOf(uploads);
    const Stats pipeline = statsOf(pipelineAlone);
    std::printf("%4d x %-5d %10.1f / %-9.1f %10.1f / %-9.1f %10.1f / %-9.1f %10.1f / %-9.1f\n",
                side, side, edit.median, edit.best, update.median, update.best, upload.median,
                upload.best, pipeline.median, pipeline.best);
    app.reset();
    ui.reset();
    context.reset();
  }
  std::printf("start-up to the end of the first frame (1024 x 1024 texture): %.1f ms\n", startupMs);
  std::printf("start-up to the end of the first frame (no texture): %.1f ms\n",
              startupWithoutTexture(folder));
  fs::remove_all(folder);
  return 0;
}
