#pragma once

// The hidden OpenGL context of the command-line program: made on the first
// generation of a batch, kept until the program ends.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/gl_context.h"

namespace fwrun {

// "cannot create the OpenGL context: " + the reason. It ends the batch.
struct ContextError : std::runtime_error {
  explicit ContextError(const std::string& reason)
      : std::runtime_error("cannot create the OpenGL context: " + reason) {}
};

// Gives the batch its context: the first call creates it, later calls return
// the same one.
using ContextFactory = std::function<fw::GLContext&()>;

// Makes a new context; the default is createOffscreenContext.
using ContextCreator = std::function<std::unique_ptr<fw::GLContext>()>;

// A hidden 16 x 16 GLFW window with an OpenGL 3.3 core context, its GL
// functions loaded and current. Throws what GLFW and the loader throw.
std::unique_ptr<fw::GLContext> createOffscreenContext();

// The holder's context, created through `create` when the holder is empty.
// Any failure to create it becomes ContextError, and the holder stays empty.
fw::GLContext& contextFactory(std::unique_ptr<fw::GLContext>& holder,
                              const ContextCreator& create = createOffscreenContext);

}  // namespace fwrun
