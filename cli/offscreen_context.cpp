#include "cli/offscreen_context.h"

#include "core/gl_functions.h"
#include "platform/glfw_context.h"

namespace fwrun {

std::unique_ptr<fw::GLContext> createOffscreenContext() {
  // Not scaled to a monitor, so the window is created hidden and never shown.
  auto context = std::make_unique<fq::GlfwContext>(
      fq::createGlfwWindow(16, 16, "ferrowick offscreen", false, true));
  fw::loadGlFunctions(*context);
  context->makeCurrent();
  return context;
}

fw::GLContext& contextFactory(std::unique_ptr<fw::GLContext>& holder,
                              const ContextCreator& create) {
  if (holder) return *holder;
  try {
    std::unique_ptr<fw::GLContext> made = create();
    if (!made) throw std::runtime_error("no context was made");
    holder = std::move(made);
  } catch (const std::exception& e) {
    throw ContextError(e.what());
  }
  return *holder;
}

}  // namespace fwrun
