#pragma once

namespace fw {

// An untyped OpenGL entry point, as a context's loader returns it.
using GLProc = void (*)();

// An OpenGL context that can be made current and can look up entry points.
// The context must outlive every object that holds GL objects of it.
class GLContext {
 public:
  virtual ~GLContext() = default;
  // Makes this context current on the calling thread.
  virtual void makeCurrent() = 0;
  // The address of a GL entry point, or null when it is unknown.
  virtual GLProc getProcAddress(const char* name) = 0;
};

}  // namespace fw
