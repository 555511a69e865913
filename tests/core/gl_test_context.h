#pragma once

#include <memory>

#include "core/gl_functions.h"
#include "platform/glfw_context.h"

namespace fwtest {

// One hidden OpenGL 3.3 context for the whole test program, current and
// with the function table loaded (again on every call, in case a test
// filled the table from a fake context).
inline fw::GLContext& glContext() {
  static std::unique_ptr<fq::GlfwContext> context =
      std::make_unique<fq::GlfwContext>(fq::createGlfwWindow(16, 16, "test", false, true));
  fw::loadGlFunctions(*context);
  return *context;
}

}  // namespace fwtest
