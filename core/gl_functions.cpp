/*
 * Defines the table's pointer variables, all null until loadGlFunctions fills them, and counts the
 * table's entries.
 */
#include "core/gl_functions.h"

#include <stdexcept>
#include <string>

namespace fw {
namespace gl {

#define FW_GL_DEFINE(name, ret, params) name##Proc name = nullptr;
FW_GL_FUNCTIONS(FW_GL_DEFINE)
#undef FW_GL_DEFINE

#define FW_GL_COUNT(name, ret, params) +1
const int kFunctionCount = 0 FW_GL_FUNCTIONS(FW_GL_COUNT);
#undef FW_GL_COUNT

}  // namespace gl

namespace {

template <typename Proc>
void loadOne(GLContext& context, const char* name, Proc& slot) {
  const GLProc address = context.getProcAddress(name);
  if (address == nullptr)
    throw std::runtime_error(std::string("OpenGL function unavailable: ") + name);
  slot = reinterpret_cast<Proc>(address);
}

}  // namespace

void loadGlFunctions(GLContext& context) {
  // Made current before any lookup, so the addresses come from this context; later slots stay null
  // if a lookup throws.
  context.makeCurrent();
#define FW_GL_LOAD(name, ret, params) loadOne(context, #name, gl::name);
  FW_GL_FUNCTIONS(FW_GL_LOAD)
#undef FW_GL_LOAD
}

}  // namespace fw
